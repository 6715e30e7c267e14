// Writes every picture and sound of the page into web/assets/, and a contact sheet of all pictures
// at 4x into this folder. Run with: node tools/gen-assets/generate.mjs
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { animalSheets } from "./animal.mjs";
import { natural, objects, plants } from "./decor.mjs";
import { species } from "./species.mjs";
import { icons, tiles } from "./ui.mjs";
import { Pixmap } from "./pixmap.mjs";
import { encodePng } from "./png.mjs";
import { encodeWav, sounds, toneSamples } from "./wav.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const outDir = join(here, "../../web/assets");

const pictures = new Map(); // logical path -> Pixmap
const preview = process.argv[2]; // optional: a path prefix to draw at 8x into /tmp/gd-preview.png only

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

if (preview) {
  const chosen = [...pictures].filter(([p]) => preview.split(",").some((q) => p.startsWith(q)));
  const perImage = chosen[0][1].width > 100 ? 12 : chosen.length;
  for (let i = 0; i * perImage < chosen.length; i++)
    writeSheet(chosen.slice(i * perImage, (i + 1) * perImage), `/tmp/gd-preview-${i}.png`, 5, 300);
  process.exit(0);
}

for (const [path, pixmap] of pictures) {
  const file = join(outDir, path);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, encodePng(pixmap.width, pixmap.height, pixmap.toRGBA()));
}
for (const [path, f, a, n] of sounds) {
  const file = join(outDir, path);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, encodeWav(toneSamples(f, a, n)));
}

writeSheet([...pictures], join(here, "contact-sheet.png"), 4, 600);
console.log(`${pictures.size} pictures, ${sounds.length} sounds`);

// Contact sheet: pictures at a whole-number scale on the tank's water colour, in rows.
function writeSheet(list, file, SCALE, MAX_W) {
  const GAP = 4;
  const rows = [];
  let row = [];
  let rowW = 0;
  for (const entry of list) {
    const w = entry[1].width + GAP;
    if (rowW + w > MAX_W && row.length) {
      rows.push(row);
      row = [];
      rowW = 0;
    }
    row.push(entry);
    rowW += w;
  }
  if (row.length) rows.push(row);
  const sheetW = MAX_W + GAP;
  const sheetH = rows.reduce((h, r) => h + Math.max(...r.map(([, p]) => p.height)) + GAP, GAP);
  const sheet = new Pixmap(sheetW * SCALE, sheetH * SCALE);
  sheet.rect(0, 0, sheet.width, sheet.height, 0x174d65);
  let y = GAP;
  for (const r of rows) {
    let x = GAP;
    for (const [, p] of r) {
      for (let j = 0; j < p.height; j++)
        for (let i = 0; i < p.width; i++) {
          const c = p.get(i, j);
          if (c >= 0) sheet.rect((x + i) * SCALE, (y + j) * SCALE, SCALE, SCALE, c);
        }
      x += p.width + GAP;
    }
    y += Math.max(...r.map(([, p]) => p.height)) + GAP;
  }
  writeFileSync(file, encodePng(sheet.width, sheet.height, sheet.toRGBA()));
}
