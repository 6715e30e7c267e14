import { describe, expect, it } from "vitest";
import type { TankSizeKey } from "../catalog";
import type { DecorationLayer, SaveState } from "../save/schema";
import { DecorationEditor, positionDecoration, removeDecoration } from "./decorationEditor";
import { addRow, emptyTank } from "./testing";

/** A tank with one row per given type (quantity 1 unless said) and nothing placed. */
function tankWithRows(size: TankSizeKey, ...rows: Array<string | [string, number]>): { state: SaveState; ids: string[] } {
  const state = emptyTank(size);
  const ids = rows.map((row) => (typeof row === "string" ? addRow(state, row) : addRow(state, row[0], row[1])));
  return { state, ids };
}

describe("positionDecoration: the grid and the tank's margins", () => {
  it.each([
    { size: "SMALL", type: "amazon_sword", click: [0, 0], at: [4, 8] },
    { size: "SMALL", type: "amazon_sword", click: [3.9, 8], at: [4, 8] },
    { size: "SMALL", type: "amazon_sword", click: [4, 8], at: [8, 8] }, // a half goes up
    { size: "SMALL", type: "amazon_sword", click: [11.9, 11.9], at: [8, 8] },
    { size: "SMALL", type: "amazon_sword", click: [12, 12], at: [16, 16] },
    { size: "SMALL", type: "amazon_sword", click: [139.9, 43.9], at: [136, 40] }, // the last plant spot
    { size: "SMALL", type: "amazon_sword", click: [140, 40], at: null },
    { size: "SMALL", type: "amazon_sword", click: [136, 44], at: null },
    { size: "SMALL", type: "common_rock", click: [128, 48], at: [128, 48] }, // the last rock spot
    { size: "SMALL", type: "common_rock", click: [132, 48], at: null },
    { size: "SMALL", type: "common_rock", click: [128, 52], at: null },
    { size: "MEDIUM", type: "castle", click: [200, 72], at: [200, 72] },
    { size: "MEDIUM", type: "castle", click: [204, 72], at: null },
    { size: "LARGE", type: "java_fern", click: [288, 80], at: [288, 80] },
    { size: "LARGE", type: "java_fern", click: [288, 84], at: null },
    { size: "LARGE", type: "driftwood", click: [280, 96], at: [280, 96] },
    { size: "LARGE", type: "driftwood", click: [284, 96], at: null },
  ] as const)("$type in $size clicked at $click stands at $at", ({ size, type, click, at }) => {
    const { state, ids } = tankWithRows(size, type);
    if (at === null) {
      expect(() => positionDecoration(state, ids[0]!, click[0], click[1])).toThrow("Posicione o objeto dentro do aquário.");
      expect(state.decorations).toEqual([]);
    } else {
      const record = positionDecoration(state, ids[0]!, click[0], click[1]);
      expect([record.x, record.y]).toEqual(at);
      expect(state.decorations).toEqual([record]);
    }
  });

  it("copies size and solidity from the catalogue and starts unflipped on the given layer", () => {
    const { state, ids } = tankWithRows("SMALL", "amazon_sword", "treasure_chest", "bubble_diffuser");
    const plant = positionDecoration(state, ids[0]!, 16, 16, "FRONT");
    const chest = positionDecoration(state, ids[1]!, 40, 40);
    const diffuser = positionDecoration(state, ids[2]!, 80, 40);
    expect(plant).toMatchObject({ type: "amazon_sword", width: 16, height: 32, solid: false, layer: "FRONT", flipX: false, inventoryId: ids[0] });
    expect(chest).toMatchObject({ type: "treasure_chest", width: 24, height: 20, solid: true, layer: "MID", flipX: false });
    expect(diffuser).toMatchObject({ width: 24, height: 20, solid: false });
    expect(new Set(state.decorations.map((d) => d.id)).size).toBe(3);
  });
});

describe("positionDecoration: refusals, in the order they are checked", () => {
  /** SMALL tank: a rock row of quantity 2 with both placed, a full food row, and room for more. */
  function scene(fillTank: boolean) {
    const { state, ids } = tankWithRows("SMALL", ["common_rock", 2], "food:flakes", "dark_rock", ["amazon_sword", 8]);
    const [rocks, foodRow, dark, plants] = ids as [string, string, string, string];
    const a = positionDecoration(state, rocks, 16, 48);
    const b = positionDecoration(state, rocks, 64, 48);
    if (fillTank) for (let i = 0; i < 8; i++) positionDecoration(state, plants, 8 + i * 16, 8);
    return { state, rocks, foodRow, dark, plants, a, b };
  }

  it.each([
    { case: "an unknown row", full: false, row: "missing", at: [200, 200], move: undefined, message: "Item não encontrado no inventário." },
    { case: "a food row", full: false, row: "foodRow", at: [200, 200], move: undefined, message: "Este item não é uma decoração." },
    { case: "moving a piece of another row", full: false, row: "dark", at: [100, 16], move: "a", message: "Decoração não encontrada." },
    { case: "moving a piece no longer in the tank", full: false, row: "rocks", at: [100, 16], move: "gone", message: "Decoração não encontrada." },
    { case: "a third piece from a row of 2", full: true, row: "rocks", at: [200, 200], move: undefined, message: "Item já posicionado." },
    { case: "an eleventh piece in SMALL", full: true, row: "dark", at: [200, 200], move: undefined, message: "Limite de decorações atingido." },
    { case: "a piece outside the tank", full: false, row: "dark", at: [16, 60], move: undefined, message: "Posicione o objeto dentro do aquário." },
    { case: "a solid piece over another of its layer", full: false, row: "dark", at: [72, 40], move: undefined, message: "Já existe um objeto sólido nesta posição." },
    { case: "moving a piece onto its neighbour", full: false, row: "rocks", at: [56, 48], move: "a", message: "Já existe um objeto sólido nesta posição." },
  ] as const)("refuses $case and changes nothing", ({ full, row, at, move, message }) => {
    const s = scene(full);
    const rowId = row === "missing" ? "missing" : s[row];
    const moveId = move === undefined ? undefined : move === "gone" ? "gone" : s[move].id;
    const before = structuredClone(s.state);
    expect(() => positionDecoration(s.state, rowId, at[0], at[1], "MID", moveId)).toThrow(message);
    expect(s.state).toEqual(before);
  });

  it("lets either piece of a used-up row, or any piece of a full tank, still move", () => {
    const s = scene(true);
    const moved = positionDecoration(s.state, s.rocks, 100, 48, "MID", s.b.id);
    expect(moved).toBe(s.b);
    expect(s.state.decorations).toHaveLength(10);
    expect(s.state.decorations.indexOf(s.b)).toBe(1);
  });
});

describe("positionDecoration: overlaps", () => {
  it.each([
    { type: "dark_rock", layer: "MID", at: [80, 48], allowed: false },
    { type: "dark_rock", layer: "FRONT", at: [80, 48], allowed: true }, // another layer
    { type: "dark_rock", layer: "MID", at: [88, 48], allowed: true }, // edge to edge
    { type: "dark_rock", layer: "MID", at: [40, 48], allowed: true },
    { type: "dark_rock", layer: "MID", at: [64, 32], allowed: false },
    { type: "dark_rock", layer: "MID", at: [64, 24], allowed: true }, // 4 above: no overlap
    { type: "bubble_diffuser", layer: "MID", at: [64, 48], allowed: true }, // not solid
    { type: "cabomba", layer: "MID", at: [64, 40], allowed: true }, // plants are never solid
  ] as const)("$type on $layer at $at next to a MID rock at (64, 48): $allowed", ({ type, layer, at, allowed }) => {
    const { state, ids } = tankWithRows("SMALL", "common_rock", type);
    positionDecoration(state, ids[0]!, 64, 48);
    const place = () => positionDecoration(state, ids[1]!, at[0], at[1], layer as DecorationLayer);
    if (allowed) expect(place).not.toThrow();
    else expect(place).toThrow("Já existe um objeto sólido nesta posição.");
  });

  it("places a solid piece over a plant, and a plant over a solid piece", () => {
    const { state, ids } = tankWithRows("SMALL", "anubias", "castle", "rotala");
    positionDecoration(state, ids[0]!, 64, 40, "MID");
    expect(() => positionDecoration(state, ids[1]!, 64, 48, "MID")).not.toThrow();
    expect(() => positionDecoration(state, ids[2]!, 72, 40, "MID")).not.toThrow();
  });

  it("moves a piece onto a spot that overlaps only its own former place, keeping id, flip and list place", () => {
    const { state, ids } = tankWithRows("SMALL", "amazon_sword", "common_rock", "vallisneria");
    positionDecoration(state, ids[0]!, 8, 8);
    const rock = positionDecoration(state, ids[1]!, 64, 48);
    positionDecoration(state, ids[2]!, 120, 8);
    rock.flipX = true;
    const { id } = rock;
    const moved = positionDecoration(state, ids[1]!, 72, 40, "FRONT", id);
    expect(moved).toBe(rock);
    expect(rock).toMatchObject({ id, x: 72, y: 40, flipX: true, layer: "FRONT" });
    expect(state.decorations.map((d) => d.type)).toEqual(["amazon_sword", "common_rock", "vallisneria"]);
  });
});

describe("removeDecoration", () => {
  it("takes the piece out, keeps the rest in order and leaves the inventory alone", () => {
    const { state, ids } = tankWithRows("SMALL", "anubias", "rotala", "elodea");
    const placed = ids.map((row, i) => positionDecoration(state, row, 8 + 32 * i, 8));
    const inventory = structuredClone(state.inventory);
    removeDecoration(state, "not-there");
    expect(state.decorations).toEqual(placed);
    removeDecoration(state, placed[1]!.id);
    expect(state.decorations).toEqual([placed[0], placed[2]]);
    expect(state.inventory).toEqual(inventory);
  });
});

describe("DecorationEditor", () => {
  function editing(...rows: Array<string | [string, number]>) {
    const scene = tankWithRows("SMALL", ...rows);
    const editor = new DecorationEditor();
    editor.active = true;
    return { ...scene, editor };
  }

  it("does nothing while the decor page is closed", () => {
    const { state, ids, editor } = editing("anubias");
    editor.active = false;
    editor.choose(state, ids[0]!);
    expect(editor.click(state, 40, 40)).toBe(false);
    expect(state.decorations).toEqual([]);
    expect(editor.inventoryId).toBe(ids[0]);
  });

  it("places a chosen item on its own layer, selects it and ends the placing", () => {
    const { state, ids, editor } = editing("anubias", "castle");
    editor.choose(state, ids[0]!);
    expect(editor.layer).toBe("BACK");
    expect(editor.click(state, 40, 40)).toBe(true);
    expect(state.decorations[0]).toMatchObject({ type: "anubias", layer: "BACK", x: 40, y: 40 });
    expect(editor.selected).toBe(state.decorations[0]!.id);
    expect(editor.inventoryId).toBeUndefined();
    editor.choose(state, ids[1]!);
    expect([editor.layer, editor.selected]).toEqual(["MID", undefined]);
  });

  it("keeps a refused placement pending, so the next click tries again with the same row and layer", () => {
    const { state, ids, editor } = editing("castle");
    editor.choose(state, ids[0]!);
    editor.layer = "FRONT";
    expect(() => editor.click(state, 150, 70)).toThrow("Posicione o objeto dentro do aquário.");
    expect([editor.inventoryId, editor.layer, editor.selected]).toEqual([ids[0], "FRONT", undefined]);
    expect(editor.click(state, 40, 40)).toBe(true);
    expect(state.decorations[0]).toMatchObject({ layer: "FRONT", x: 40 });
  });

  it("selects the piece under the click, the later one in the list whatever its layer, and clears on water", () => {
    const { state, ids, editor } = editing("common_rock", "anubias");
    const rock = positionDecoration(state, ids[0]!, 64, 48, "FRONT");
    const plant = positionDecoration(state, ids[1]!, 64, 40, "BACK");
    expect(editor.click(state, 70, 55)).toBe(false);
    expect(editor.selected).toBe(plant.id);
    expect(editor.click(state, 87.9, 67.9)).toBe(false); // inside the rock only
    expect(editor.selected).toBe(rock.id);
    expect(editor.click(state, 88, 60)).toBe(false); // right edge excluded
    expect(editor.selected).toBeUndefined();
  });

  it("moves the selection with Move, on the selection's own layer", () => {
    const { state, ids, editor } = editing("common_rock");
    const rock = positionDecoration(state, ids[0]!, 64, 48, "FRONT");
    editor.click(state, 70, 55);
    editor.layer = "BACK";
    editor.move(state);
    expect([editor.inventoryId, editor.layer]).toEqual([ids[0], "FRONT"]);
    expect(editor.click(state, 16, 16)).toBe(true);
    expect(state.decorations).toEqual([rock]);
    expect(rock).toMatchObject({ x: 16, y: 16, layer: "FRONT" });
    expect(editor.selected).toBe(rock.id);
  });

  it("stores the selection back into the inventory; without one it only ends a pending placement", () => {
    const { state, ids, editor } = editing("common_rock", "anubias");
    positionDecoration(state, ids[0]!, 64, 48);
    editor.choose(state, ids[1]!);
    editor.store(state);
    expect([editor.inventoryId, editor.selected]).toEqual([undefined, undefined]);
    expect(state.decorations).toHaveLength(1);
    editor.click(state, 70, 55);
    editor.store(state);
    expect(state.decorations).toEqual([]);
    expect(state.inventory).toHaveLength(2);
    editor.choose(state, ids[0]!);
    expect(editor.click(state, 64, 48)).toBe(true); // the stored piece can be placed again
  });

  it("flips and re-layers the selection at once, the layer without the overlap test", () => {
    const { state, ids, editor } = editing("common_rock", "dark_rock");
    positionDecoration(state, ids[0]!, 64, 48, "MID");
    const dark = positionDecoration(state, ids[1]!, 72, 48, "FRONT");
    editor.click(state, 90, 60);
    editor.flip(state);
    editor.setLayer(state, "MID");
    expect(dark).toMatchObject({ flipX: true, layer: "MID" });
    expect(editor.layer).toBe("MID");
    removeDecoration(state, dark.id);
    editor.flip(state);
    expect(dark.flipX).toBe(true);
  });

  it("after Move and a close without Escape, the next click is a new placement that the used-up row refuses", () => {
    const { state, ids, editor } = editing("common_rock");
    positionDecoration(state, ids[0]!, 64, 48);
    editor.click(state, 70, 55);
    editor.move(state);
    // The panel closes: the editor goes idle and loses its selection but keeps the pending row.
    editor.active = false;
    editor.selected = undefined;
    editor.active = true;
    expect(() => editor.click(state, 16, 16)).toThrow("Item já posicionado.");
  });
});
