// Makes every picture and sound of the page (web/assets/) and a contact sheet of all pictures at 4x
// (tools/gen-assets/contact-sheet.png). The build only copies what is committed; nobody reruns this
// at build time.
//   node tools/gen-assets/generate.mjs           writes the files
//   node tools/gen-assets/generate.mjs --check   exits 1 when a committed file differs from its source
//   node tools/gen-assets/generate.mjs fish/betta,ui
//                                                draws those paths at 5x into /tmp/gd-preview-N.png
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { animalSheets } from "./animal.mjs";
import { natural, objects, plants } from "./decor.mjs";
import { Pixmap } from "./pixmap.mjs";
import { encodePng } from "./png.mjs";
import { species } from "./species.mjs";
import { icons, tiles } from "./ui.mjs";
import { encodeWav, sounds, toneSamples } from "./wav.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const assetDir = join(here, "../../web/assets");

const pictures = new Map(); // logical path -> Pixmap

function add(path, pixmap) {
  const colours = pixmap.colours().size;
  if (colours < 1 || colours > 8) throw new Error(`${path}: ${colours} colours`);
  pictures.set(path, pixmap);
}

for (const [id, spec] of Object.entries(species)) {
  const { swim, turn } = animalSheets(spec);
  add(`fish/${id}/swim.png`, swim);
  add(`fish/${id}/turn.png`, turn);
}
for (const [id, draw] of Object.entries(plants)) add(`decor/plants/${id}.png`, draw());
for (const [id, draw] of Object.entries(natural)) add(`decor/natural/${id}.png`, draw());
for (const [id, draw] of Object.entries(objects)) add(`decor/objects/${id}.png`, draw());
for (const [name, draw] of Object.entries(icons)) add(`ui/${name}.png`, draw());
for (const [path, draw] of Object.entries(tiles)) add(path, draw());

/** Every picture at a whole-number scale on the tank's water colour, in rows at most maxW wide. */
function contactSheet(list, scale, maxW) {
  const GAP = 4;
  const rows = [];
  let row = [];
  let rowW = 0;
  for (const entry of list) {
    const w = entry[1].width + GAP;
    if (rowW + w > maxW && row.length) {
      rows.push(row);
      row = [];
      rowW = 0;
    }
    row.push(entry);
    rowW += w;
  }
  if (row.length) rows.push(row);
  const height = rows.reduce((h, r) => h + Math.max(...r.map(([, p]) => p.height)) + GAP, GAP);
  const sheet = new Pixmap((maxW + GAP) * scale, height * scale);
  sheet.rect(0, 0, sheet.width, sheet.height, 0x174d65);
  let y = GAP;
  for (const r of rows) {
    let x = GAP;
    for (const [, p] of r) {
      for (let j = 0; j < p.height; j++)
        for (let i = 0; i < p.width; i++) {
          const c = p.get(i, j);
          if (c >= 0) sheet.rect((x + i) * scale, (y + j) * scale, scale, scale, c);
        }
      x += p.width + GAP;
    }
    y += Math.max(...r.map(([, p]) => p.height)) + GAP;
  }
  return encodePng(sheet.width, sheet.height, sheet.toRGBA());
}

const arg = process.argv[2];
if (arg !== undefined && arg !== "--check") {
  const chosen = [...pictures].filter(([p]) => arg.split(",").some((q) => p.startsWith(q)));
  const perImage = chosen.length && chosen[0][1].width > 100 ? 12 : chosen.length;
  for (let i = 0; i * perImage < chosen.length; i++)
    writeFileSync(`/tmp/gd-preview-${i}.png`, contactSheet(chosen.slice(i * perImage, (i + 1) * perImage), 5, 300));
  process.exit(0);
}

const outputs = new Map(); // file -> bytes
for (const [path, p] of pictures) outputs.set(join(assetDir, path), encodePng(p.width, p.height, p.toRGBA()));
for (const [path, f, a, n] of sounds) outputs.set(join(assetDir, path), encodeWav(toneSamples(f, a, n)));
outputs.set(join(here, "contact-sheet.png"), contactSheet([...pictures], 4, 600));

if (arg === "--check") {
  const stale = [...outputs].filter(([file, bytes]) => !existsSync(file) || !readFileSync(file).equals(bytes));
  for (const [file] of stale) console.error(`out of date: ${relative(process.cwd(), file)}`);
  process.exit(stale.length ? 1 : 0);
}
for (const [file, bytes] of outputs) {
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, bytes);
}
console.log(`${pictures.size} pictures, ${sounds.length} sounds`);
