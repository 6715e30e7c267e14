#!/usr/bin/env node
// Writes the benchmark's save document: a LARGE tank with 20 fish and 32 decorations, the tutorial done,
// at the frame rate given, built with the page's own schema and catalogues and checked by its schema. Prints
// what the benchmark's floor needs to match it: tank width and height, pixel scale, fish, decorations.
//   node tools/bench-program/make-save.mjs <fps 30|60> <out file>
import { writeFileSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";

const [fps, out] = process.argv.slice(2);
if (!["30", "60"].includes(fps) || !out) {
  console.error("usage: make-save.mjs <30|60> <out file>");
  process.exit(2);
}

const webRoot = fileURLToPath(new URL("../../web", import.meta.url));
// The page's own Vite, from the page's folder.
const { createServer } = await import(pathToFileURL(`${webRoot}/node_modules/vite/dist/node/index.js`).href);
const vite = await createServer({ root: webRoot, logLevel: "error", appType: "custom", server: { middlewareMode: true, hmr: false } });
try {
  const { createDefaultSave, createFish, saveSchema } = await vite.ssrLoadModule("/src/save/schema.ts");
  const { speciesCatalog, decorationCatalog, tankSizes } = await vite.ssrLoadModule("/src/catalog/index.ts");

  const state = createDefaultSave();
  const tank = tankSizes.LARGE;
  state.aquariumSize = "LARGE";
  state.ownedItems.push("tank:MEDIUM", "tank:LARGE");
  state.settings.fpsLimit = Number(fps);
  state.settings.tutorialStep = 4;

  // A mix of the freshwater fish on sale, spread through the water.
  const species = Object.values(speciesCatalog).filter(
    (s) => s.waterType === "freshwater" && s.releaseStatus === "available" && s.animalType === "fish",
  );
  state.fish = Array.from({ length: 20 }, (_, i) =>
    createFish(species[i % species.length].id, 20 + ((i * 37) % (tank.width - 40)), 20 + ((i * 23) % (tank.height - 50))),
  );

  // Decorations side by side along the floor, in rows, as many as fit up to 32 (pieces may overlap).
  const pieces = Object.values(decorationCatalog);
  state.decorations = [];
  state.inventory = state.inventory.filter((row) => row.definitionId.startsWith("food:"));
  for (let i = 0; state.decorations.length < 32; i++) {
    const piece = pieces[i % pieces.length];
    const x = 4 + ((i * 29) % Math.max(1, tank.width - 8 - piece.width));
    const y = tank.height - 6 - piece.height - (i % 3) * 6;
    if (y < 8) continue;
    const inventoryId = crypto.randomUUID();
    state.decorations.push({
      id: crypto.randomUUID(),
      type: piece.id,
      x,
      y,
      width: piece.width,
      height: piece.height,
      layer: piece.layer,
      solid: piece.solid,
      flipX: i % 2 === 1,
      inventoryId,
    });
    state.inventory.push({ inventoryId, definitionId: piece.id, quantity: 1 });
  }

  writeFileSync(out, JSON.stringify(saveSchema.parse(state)));
  console.log(tank.width, tank.height, state.settings.pixelScale, state.fish.length, state.decorations.length);
} finally {
  await vite.close();
}
