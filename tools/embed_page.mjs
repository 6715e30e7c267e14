#!/usr/bin/env node
// Writes the C++ source of the embedded page table from a built page folder:
//   node tools/embed_page.mjs --page web/dist --out table.cpp [--symbol embedded_page]
// One entry per file (key "/path", value one Brotli stream with a 22-bit window), a perfect-hash index
// (see shell/embedded_table.h for the lookup it must agree with), the SHA-256 hashes of the scripts
// ordered by key ignoring case, and the inline-script hashes of every HTML page. Exits non-zero when
// the folder has no index.html or an HTML page names a file the folder does not hold.
import { createHash } from "node:crypto";
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { dirname, join, posix, relative, sep } from "node:path";
import { brotliCompressSync, brotliDecompressSync, constants } from "node:zlib";

function fail(message) {
  console.error(`embed_page: ${message}`);
  process.exit(1);
}

function parseArgs(argv) {
  const args = { symbol: "embedded_page" };
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, "");
    if (!["page", "out", "symbol"].includes(name) || argv[i + 1] === undefined) fail(`bad argument ${argv[i]}`);
    args[name] = argv[i + 1];
  }
  if (!args.page || !args.out) fail("usage: embed_page.mjs --page <folder> --out <file.cpp> [--symbol <name>]");
  if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(args.symbol)) fail(`symbol ${args.symbol} is not a C++ name`);
  return args;
}

function listFiles(root) {
  const found = [];
  const walk = (folder) => {
    for (const name of readdirSync(folder)) {
      const path = join(folder, name);
      const info = statSync(path);
      if (info.isDirectory()) walk(path);
      else if (info.isFile()) found.push("/" + relative(root, path).split(sep).join("/"));
    }
  };
  walk(root);
  // Byte order of the UTF-8 keys, the order the table lists them in.
  return found.sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
}

// --- the hash, exactly as embedded_key_hash() in shell/embedded_table.cpp ---
const MASK64 = (1n << 64n) - 1n;
function keyHash(key, seed) {
  let h = 0xcbf29ce484222325n ^ seed;
  for (const byte of Buffer.from(key, "utf8")) {
    h ^= BigInt(byte);
    h = (h * 0x100000001b3n) & MASK64;
  }
  h ^= h >> 33n;
  h = (h * 0xff51afd7ed558ccdn) & MASK64;
  h ^= h >> 33n;
  h = (h * 0xc4ceb9fe1a85ec53n) & MASK64;
  h ^= h >> 33n;
  return h;
}

// Hash and displace: keys fall into buckets by the high half of their hash; each bucket, largest
// first, gets the smallest displacement that sends all its keys to free slots.
function perfectHash(keys) {
  const n = keys.length;
  if (n === 0) return { seed: 0n, displacements: [], slots: [] };
  const bucketCount = Math.max(1, Math.ceil(n / 4));
  for (let seed = 0n; seed < 1000n; seed++) {
    const hashes = keys.map((key) => keyHash(key, seed));
    const buckets = Array.from({ length: bucketCount }, () => []);
    hashes.forEach((h, index) => buckets[Number((h >> 32n) % BigInt(bucketCount))].push(index));
    const order = buckets.map((_, b) => b).sort((a, b) => buckets[b].length - buckets[a].length || a - b);
    const slots = new Array(n).fill(-1);
    const displacements = new Array(bucketCount).fill(0);
    let placedAll = true;
    for (const b of order) {
      const members = buckets[b];
      if (members.length === 0) continue;
      let placed = false;
      for (let d = 0; d < 1 << 16 && !placed; d++) {
        const wanted = members.map((index) => ((Number(hashes[index] & 0xffffffffn) ^ d) >>> 0) % n);
        if (new Set(wanted).size === wanted.length && wanted.every((slot) => slots[slot] === -1)) {
          wanted.forEach((slot, k) => (slots[slot] = members[k]));
          displacements[b] = d;
          placed = true;
        }
      }
      if (!placed) {
        placedAll = false;
        break;
      }
    }
    if (placedAll) return { seed, displacements, slots };
  }
  fail("no perfect hash found for the page's keys");
}

function compress(bytes) {
  const stream = brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_LGWIN]: 22,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
  if (!brotliDecompressSync(stream).equals(bytes)) fail("a compressed file did not decompress to itself");
  return stream;
}

const sha256 = (bytes) => `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`;

// Every local file an HTML page names through src or href must be in the table.
function checkReferences(htmlKey, html, keys) {
  const missing = [];
  for (const match of html.matchAll(/\s(?:src|href)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))/gi)) {
    let ref = (match[1] ?? match[2] ?? match[3]).trim();
    if (ref === "" || ref.startsWith("#") || ref.startsWith("//") || /^[a-z][a-z0-9+.-]*:/i.test(ref)) continue;
    ref = decodeURIComponent(ref.replace(/[?#].*$/, ""));
    const key = ref.startsWith("/") ? posix.normalize(ref) : posix.normalize(posix.join(posix.dirname(htmlKey), ref));
    if (!keys.has(key)) missing.push(`${ref} (${key})`);
  }
  if (missing.length > 0) fail(`${htmlKey} names files that the built page does not hold: ${missing.join(", ")}`);
}

function inlineScriptHashes(html) {
  const hashes = [];
  for (const match of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi)) {
    if (/\ssrc\s*=/i.test(" " + match[1]) || match[2].length === 0) continue;
    hashes.push(sha256(Buffer.from(match[2], "utf8")));
  }
  return hashes;
}

// A C++ string literal for any bytes: printable ASCII as is, everything else as three-digit octal,
// which cannot swallow the character after it.
function cppLiteral(bytes) {
  const lines = [];
  let line = "";
  for (const byte of bytes) {
    if (byte >= 0x20 && byte < 0x7f && byte !== 0x22 && byte !== 0x5c && byte !== 0x3f) line += String.fromCharCode(byte);
    else line += "\\" + byte.toString(8).padStart(3, "0");
    if (line.length >= 96) {
      lines.push(`"${line}"`);
      line = "";
    }
  }
  if (line.length > 0 || lines.length === 0) lines.push(`"${line}"`);
  return lines.join("\n    ");
}

const cppArray = (type, name, items) =>
  items.length === 0
    ? `constexpr std::span<const ${type}> ${name}{};`
    : `constexpr ${type} ${name}[] = {\n    ${items.join(",\n    ")}};`;

const args = parseArgs(process.argv.slice(2));
let keyList;
try {
  keyList = listFiles(args.page);
} catch (error) {
  fail(`cannot read the built page folder ${args.page}: ${error.message}`);
}
const keys = new Set(keyList);
if (!keys.has("/index.html")) fail(`${args.page} holds no index.html: build the page first`);

const contents = new Map(keyList.map((key) => [key, readFileSync(join(args.page, ...key.split("/")))]));
const inline = [];
for (const key of keyList.filter((k) => k.toLowerCase().endsWith(".html"))) {
  const html = contents.get(key).toString("utf8");
  checkReferences(key, html, keys);
  inline.push({ key, hashes: inlineScriptHashes(html) });
}
const scripts = keyList
  .filter((key) => /\.m?js$/i.test(key))
  .sort((a, b) => {
    const la = a.toLowerCase();
    const lb = b.toLowerCase();
    return la < lb ? -1 : la > lb ? 1 : a < b ? -1 : a > b ? 1 : 0;
  });
const index = perfectHash(keyList);

const q = (text) => cppLiteral(Buffer.from(text, "utf8"));
const out = [];
out.push(`// Generated by tools/embed_page.mjs from the built page; do not edit.`);
out.push(`#include "shell/embedded_table.h"`, "");
// Streams run past the 64 KiB literal that the standard promises; both our compilers take them.
out.push(`#pragma GCC diagnostic ignored "-Woverlength-strings"`, "", "namespace shell {", "namespace {", "");
keyList.forEach((key, i) => {
  const stream = compress(contents.get(key));
  out.push(`// ${key.replace(/[^\x20-\x7e]/g, "?")}: ${contents.get(key).length} bytes`);
  out.push(`constexpr std::string_view kStream${i}(\n    ${cppLiteral(stream)},\n    ${stream.length});`);
});
out.push("");
out.push(cppArray("EmbeddedFile", "kFiles", keyList.map((key, i) => `{std::string_view(${q(key)}, ${Buffer.byteLength(key)}), kStream${i}}`)));
out.push(cppArray("uint32_t", "kDisplacements", index.displacements.map((d) => `${d}u`)));
out.push(cppArray("uint32_t", "kSlots", index.slots.map((s) => `${s}u`)));
out.push(cppArray("std::string_view", "kScriptHashes", scripts.map((key) => q(sha256(contents.get(key))))));
inline.forEach((page, i) => out.push(cppArray("std::string_view", `kInline${i}`, page.hashes.map(q))));
out.push(cppArray("InlineScriptHashes", "kInlineHashes", inline.map((page, i) => `{${q(page.key)}, kInline${i}}`)));
out.push("");
out.push(`constexpr EmbeddedTableData kTable{kFiles, ${index.seed}ull, kDisplacements, kSlots, kScriptHashes, kInlineHashes};`);
out.push("", "}  // namespace", "", `const EmbeddedTableData& ${args.symbol}() { return kTable; }`, "", "}  // namespace shell", "");

mkdirSync(dirname(args.out), { recursive: true });
writeFileSync(args.out, out.join("\n"));
