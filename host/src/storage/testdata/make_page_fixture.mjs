#!/usr/bin/env node
// Writes a small built-page folder for the embedded table's tests:
//   node make_page_fixture.mjs <good folder> <broken folder>
// The good folder mixes text (stored compressed) with random bytes (stored as an uncompressed
// meta-block), nested folders, a non-ASCII name, an empty file and scripts whose case-insensitive
// order differs from their byte order. It also gets "expected_hashes.txt": the script hashes in the
// order the table must give them, then the inline-script hash of its page. The broken folder's
// page names a style sheet that is not there.
import { createHash, randomBytes } from "node:crypto";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [good, broken, expectedFile] = process.argv.slice(2);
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
  ["assets/noise-Nn6.png", randomBytes(5000)],
  ["assets/sub/deep/a\u00e7\u00e3o.txt", "peixe\n"],
  ["assets/empty.txt", ""],
  ...scripts,
];

for (const folder of [good, broken]) rmSync(folder, { recursive: true, force: true });
for (const [path, content] of files) {
  mkdirSync(join(good, path, ".."), { recursive: true });
  writeFileSync(join(good, path), content);
}
const sha = (text) => `'sha256-${createHash("sha256").update(text).digest("base64")}'`;
writeFileSync(expectedFile, [...scripts.map(([, text]) => sha(text)), sha(inlineScript)].join("\n") + "\n");

mkdirSync(join(broken, "assets"), { recursive: true });
writeFileSync(join(broken, "index.html"), `<link rel="stylesheet" href="/assets/missing-Xx7.css">`);
