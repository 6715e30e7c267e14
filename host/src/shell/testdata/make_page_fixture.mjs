#!/usr/bin/env node
// Writes a small built-page folder for the embedded table's tests:
//   node make_page_fixture.mjs <good folder> <broken folder>
// The good folder mixes text (stored compressed) with random bytes (stored as an uncompressed
// meta-block), nested folders, a non-ASCII name, an empty file and scripts whose case-insensitive
// order differs from their byte order. It also gets "expected_hashes.txt": the script hashes in the
// order the table must give them, then the inline-script hash of its page. The broken folder's
// page names a style sheet that is not there.
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [good, broken, expectedFile] = process.argv.slice(2);

// Noise from a fixed xorshift sequence: every configure writes the same bytes, so a table built
// earlier still matches.
function noise(length) {
  const bytes = Buffer.alloc(length);
  let x = 0x9e3779b9;
  for (let i = 0; i < length; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    bytes[i] = x & 0xff;
  }
  return bytes;
}

// Leaves a file alone when it already holds the content, so the build sees nothing new.
function put(path, content) {
  mkdirSync(join(path, ".."), { recursive: true });
  const bytes = Buffer.from(content);
  if (!existsSync(path) || !readFileSync(path).equals(bytes)) writeFileSync(path, bytes);
}
const inlineScript = "window.fixture = 1;";
const scripts = [
  ["assets/alpha-Qx1.js", "export const a = 1;\n"],
  ["assets/Beta-Zz2.js", "export const b = 2;\n"],
  ["assets/gamma-Aa3.js", "export const g = 3;\n"],
  ["assets/main-Mm4.js", "import './alpha-Qx1.js';\n".repeat(40)],
];
const files = [
  [
    "index.html",
    `<!doctype html><html><head><link rel="stylesheet" href="./assets/style-Ss5.css">` +
      `<script type="module" src="./assets/main-Mm4.js"></script><script>${inlineScript}</script></head>` +
      `<body><img src="data:image/png;base64,AAAA"><a href="https://example.org/">x</a><a href="#top">t</a></body></html>`,
  ],
  ["assets/style-Ss5.css", "body { margin: 0; background: transparent; }\n".repeat(60)],
  ["assets/noise-Nn6.png", noise(5000)],
  ["assets/sub/deep/a\u00e7\u00e3o.txt", "peixe\n"],
  ["assets/empty.txt", ""],
  ...scripts,
];

for (const [path, content] of files) put(join(good, path), content);
const sha = (text) => `'sha256-${createHash("sha256").update(text).digest("base64")}'`;
put(expectedFile, [...scripts.map(([, text]) => sha(text)), sha(inlineScript)].join("\n") + "\n");

put(join(broken, "index.html"), `<link rel="stylesheet" href="/assets/missing-Xx7.css">`);
