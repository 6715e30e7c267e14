// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { createDefaultSave, createFish, type SaveState } from "../save/schema";
import type { ShopCategory } from "../shop/shop";
import { DecorationEditor } from "../sim/decorationEditor";
import {
  renderDecorPage,
  renderLightingPage,
  renderMyFishPage,
  renderSellFishPage,
  renderSettingsPage,
  renderShopPage,
  renderWaterPage,
} from "./pages";

const none = () => undefined;

function container(): HTMLElement {
  const element = document.createElement("div");
  document.body.replaceChildren(element);
  return element;
}

const buttons = (root: HTMLElement) =>
  [...root.querySelectorAll("button")].map((button) => ({ text: button.textContent, disabled: button.disabled }));

function shop(state: SaveState, category: ShopCategory): HTMLElement {
  const root = container();
  renderShopPage(root, state, none, category, none, none);
  return root;
}

describe("shop page", () => {
  it.each([
    { category: "natural", row: "common rock · 60 ◇ · ×1", disabled: false },
    { category: "natural", row: "driftwood · 156 ◇ · ×1", disabled: false },
    { category: "lighting", row: "Branca · 0 ◇ · ✓", disabled: true },
    { category: "lighting", row: "Pôr do sol · 120 ◇", disabled: false },
    { category: "food", row: "flakes · 25 ◇ · ×100", disabled: false },
    { category: "fish", row: "Guppy · 100 ◇ · ×1", disabled: false },
    { category: "tanks", row: "MEDIUM · 750 ◇", disabled: false },
    { category: "tanks", row: "LARGE · 1500 ◇", disabled: true },
  ] as const)("labels a new player's $category row $row", ({ category, row, disabled }) => {
    expect(buttons(shop(createDefaultSave(0), category))).toContainEqual({ text: row, disabled });
  });

  it("marks a bought tank as owned and lets a larger one be tried once affordable", () => {
    const state = createDefaultSave(0);
    state.ownedItems.push("tank:MEDIUM");
    state.coins = 1500;
    expect(buttons(shop(state, "tanks"))).toEqual([
      { text: "Meus peixes", disabled: false },
      { text: "MEDIUM · 750 ◇ · ✓", disabled: true },
      { text: "LARGE · 1500 ◇", disabled: false },
    ]);
  });

  it.each([
    { language: "pt-BR", texts: ["Meus peixes", "Categoria", "Aquário: Água doce", "Nenhum animal disponível nesta categoria por enquanto."] },
    { language: "en", texts: ["My fish", "Category", "Tank: Freshwater", "No animals available in this category yet."] },
  ] as const)("shows the selector, the water line and one empty paragraph for other animals in $language", ({ language, texts }) => {
    const state = createDefaultSave(0);
    state.settings.language = language;
    const root = shop(state, "other_animals");
    const [myFish, label, water, list] = [...root.children] as HTMLElement[];
    expect([myFish!.textContent, label!.firstChild!.textContent, water!.textContent]).toEqual(texts.slice(0, 3));
    expect([...list!.children].map((child) => [child.tagName, child.textContent])).toEqual([["P", texts[3]]]);
    expect((label!.querySelector("select") as HTMLSelectElement).value).toBe(language === "en" ? "Other animals" : "Outros Animais");
  });

  it.each(["pt-BR", "en"] as const)("gives each row its Portuguese tooltip in %s", (language) => {
    const state = createDefaultSave(0);
    state.settings.language = language;
    const titles = [...shop(state, "tanks").querySelectorAll(".shop-row button")].map((button) => (button as HTMLElement).title);
    expect(titles).toEqual(["Requer SMALL", "Requer MEDIUM"]);
  });

  it("hands the category whose label was chosen to its callback", () => {
    const onCategory = vi.fn();
    const root = container();
    renderShopPage(root, createDefaultSave(0), none, "fish", onCategory, none);
    const select = root.querySelector("select")!;
    select.value = "Pedras";
    select.dispatchEvent(new Event("change"));
    expect(onCategory).toHaveBeenCalledWith("natural");
  });
});

describe("fish pages", () => {
  it("lists each fish with its sale price, hunger and age", () => {
    const state = createDefaultSave(0);
    const fish = createFish("guppy", 10, 10);
    fish.hunger = 42.5;
    fish.age = 3.04;
    state.fish = [fish];
    const root = container();
    renderMyFishPage(root, state, none, none);
    const row = root.querySelector<HTMLElement>(".fish-sale-row")!;
    expect(row.dataset.fishId).toBe(fish.instanceId);
    expect([...row.children].map((child) => child.textContent)).toEqual([
      "Guppy",
      `ID: ${fish.instanceId}`,
      "Preço original: 100 · Venda: 50 moedas",
      "Fome: 43% · Idade: 3.0 h",
      "Vender",
    ]);
  });

  it("keeps the button and heading but shows no list when a fish cannot be priced", () => {
    const state = createDefaultSave(0);
    state.fish[1]!.instanceId = state.fish[0]!.instanceId;
    const root = container();
    expect(() => renderMyFishPage(root, state, none, none)).toThrow("Peixe não encontrado ou identificador inválido.");
    expect([...root.children].map((child) => child.tagName)).toEqual(["BUTTON", "H3"]);
  });

  it("confirms a sale once, with both buttons disabled and the focus on cancel", async () => {
    const state = createDefaultSave(0);
    const fish = state.fish[2]!;
    let finish: () => void = none;
    const onConfirm = vi.fn(() => new Promise<void>((done) => (finish = done)));
    const root = container();
    renderSellFishPage(root, state, fish.instanceId, onConfirm, none);
    expect(root.querySelector("p")!.textContent).toBe("Vender Guppy por 50 moedas?");
    const [confirm, cancel] = [...root.querySelectorAll("button")];
    expect(document.activeElement).toBe(cancel);
    confirm!.click();
    confirm!.click();
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect([confirm!.disabled, cancel!.disabled]).toEqual([true, true]);
    finish();
  });

  it("builds nothing for a sale of an unknown fish", () => {
    const root = container();
    expect(() => renderSellFishPage(root, createDefaultSave(0), "nobody", async () => undefined, none)).toThrow();
    expect(root.children).toHaveLength(0);
  });
});

describe("decor page", () => {
  it.each([
    { placed: 1, listed: ["common rock ×1"] },
    { placed: 2, listed: [] },
  ])("counts the free copies of a row of two with $placed placed", ({ placed, listed }) => {
    const state = createDefaultSave(0);
    const rock = state.decorations.find((piece) => piece.type === "common_rock")!;
    state.inventory = state.inventory.filter((row) => row.definitionId === "common_rock" || row.definitionId === "food:flakes");
    state.inventory[0]!.quantity = 2;
    state.decorations = [rock];
    if (placed === 2) state.decorations.push({ ...rock, id: "second", x: rock.x + 40 });
    const root = container();
    renderDecorPage(root, state, new DecorationEditor(), none, none, none);
    const list = root.querySelector(".item-list")!;
    expect([...list.querySelectorAll("button")].map((button) => button.textContent)).toEqual(listed);
  });

  // The page with the default tank's first decoration selected.
  function selectionPage() {
    const state = createDefaultSave(0);
    const piece = state.decorations[0]!;
    const editor = new DecorationEditor();
    editor.selected = piece.id;
    const onPersist = vi.fn();
    const root = container();
    renderDecorPage(root, state, editor, none, onPersist, none);
    return { state, piece, editor, onPersist, root };
  }

  it.each([
    { inTank: true, flipped: true },
    { inTank: false, flipped: false },
  ])("flips a selection only while it is in the tank, and saves either way (in tank: $inTank)", ({ inTank, flipped }) => {
    const { state, piece, onPersist, root } = selectionPage();
    if (!inTank) state.decorations.splice(0, 1);
    [...root.querySelectorAll("button")].find((button) => button.textContent === "Virar")!.click();
    expect(piece.flipX).toBe(flipped);
    expect(onPersist).toHaveBeenCalledTimes(1);
  });

  it("moves the selection to the chosen layer and saves", () => {
    const { piece, editor, onPersist, root } = selectionPage();
    const select = root.querySelector("select")!;
    select.value = "FRONT";
    select.dispatchEvent(new Event("change"));
    expect([editor.layer, piece.layer, onPersist.mock.calls.length]).toEqual(["FRONT", "FRONT", 1]);
  });
});

describe("lighting and settings pages", () => {
  it("labels the lights by ownership and the current one, none disabled", () => {
    const state = createDefaultSave(0);
    state.coins = 0;
    const root = container();
    renderLightingPage(root, state, none);
    const all = [...root.querySelectorAll("button")];
    expect(all.map((button) => button.textContent).slice(0, 2)).toEqual(["Branca ✓", "Quente · 80 ◇"]);
    expect(all.every((button) => !button.disabled)).toBe(true);
    expect(all[0]!.style.borderColor).toMatch(/^(#e2f8ff|rgb\(226, 248, 255\))$/);
  });

  it.each([
    {
      language: "pt-BR",
      labels: ["Som", "Música", "Animações", "Iniciar com o sistema", "Travar posição", "Sempre visível", "FPS", "Escala dos pixels", "Idioma"],
      buttons: ["Voltar para o canto inferior direito", "Salvar e sair"],
    },
    {
      language: "en",
      labels: ["Sound", "Music", "Animations", "Run on startup", "Lock position", "Always on top", "FPS", "Pixel scale", "Language"],
      buttons: ["Return to bottom-right corner", "Save and exit"],
    },
  ] as const)("builds the settings page in $language and reports each change", ({ language, labels, buttons: names }) => {
    const state = createDefaultSave(0);
    state.settings.language = language;
    const onSetting = vi.fn();
    const root = container();
    renderSettingsPage(root, state, onSetting, none, none);
    expect([...root.querySelectorAll("label")].map((label) => label.firstChild!.textContent)).toEqual(labels);
    expect([...root.querySelectorAll("button")].map((button) => button.textContent)).toEqual(names);
    const music = root.querySelectorAll("input")[1]!;
    music.checked = true;
    music.dispatchEvent(new Event("change"));
    const scale = root.querySelectorAll("select")[1]!;
    scale.value = "3";
    scale.dispatchEvent(new Event("change"));
    expect(onSetting.mock.calls).toEqual([
      ["music", true],
      ["pixelScale", 3],
    ]);
  });
});

describe("water page", () => {
  it.each([
    { temperature: 25, selected: "25" },
    { temperature: 22, selected: "22" },
    { temperature: 28, selected: "28" },
  ])("offers 22 to 28 and shows a saved temperature of $temperature as the choice $selected", ({ temperature, selected }) => {
    const state = createDefaultSave(0);
    state.temperature = temperature;
    const root = container();
    renderWaterPage(root, state, none, none, none);
    const select = root.querySelectorAll("select")[1]!;
    expect([...select.options].map((option) => option.value)).toEqual(["22", "23", "24", "25", "26", "27", "28"]);
    expect(select.value).toBe(selected);
  });

  it("rounds quality and glass to whole percents and hands over the chosen water type", () => {
    const state = createDefaultSave(0);
    state.waterQuality = 99.5;
    state.glassCleanliness = 12.4;
    state.settings.language = "en";
    const onWaterType = vi.fn();
    const root = container();
    renderWaterPage(root, state, none, none, onWaterType);
    const lines = [...root.querySelectorAll("p")].map((p) => [...p.childNodes].map((line) => line.textContent));
    expect(lines).toEqual([["Water quality: 100%", "", "Glass: 12%"]]);
    const select = root.querySelector("select")!;
    expect(select.value).toBe("Freshwater");
    select.value = "Saltwater";
    select.dispatchEvent(new Event("change"));
    expect(onWaterType).toHaveBeenCalledWith("saltwater");
  });
});
