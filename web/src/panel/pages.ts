// The panel's page builders. Each reads the live state once, appends plain elements to the container it is
// given and hands every gesture to a callback of the controller; none of them updates a page in place.
import {
  decorationCatalog,
  itemId,
  itemKey,
  lightingCatalog,
  lightingKeys,
  waterTypes,
  type LightingKey,
  type WaterType,
} from "../catalog";
import { decorationLayers, fpsLimits, pixelScales, type SaveState, type Settings } from "../save/schema";
import { filterShopItems, fishSaleInfo, shopCategories, type ShopCategory } from "../shop/shop";
import type { DecorationEditor } from "../sim/decorationEditor";
import { languages, say, words, type Language, type Word } from "../text";
import { makeButton, makeChoiceSelect, makeElement, makeSelect } from "./elements";

export type MenuTarget = "feed" | "clean" | "water" | "lighting" | "decor" | "shop" | "settings";

/** The menu's buttons in display order, with their icons ("ui/" + icon + ".png"). */
export const menuEntries: readonly { readonly page: MenuTarget; readonly icon: string }[] = [
  { page: "feed", icon: "feed" },
  { page: "clean", icon: "clean" },
  { page: "water", icon: "water" },
  { page: "lighting", icon: "light" },
  { page: "decor", icon: "decor" },
  { page: "shop", icon: "shop" },
  { page: "settings", icon: "settings" },
];
const menuLabels: Readonly<Record<MenuTarget, Word>> = words.menu;

// The shop's selector lists the categories in the order of the shop's own list.
const categoryLabels: Readonly<Record<ShopCategory, Word>> = words.shop.categories;

/** The switches of the settings page, in display order. */
export const settingsToggles = ["sound", "music", "animations", "runOnStartup", "lockWindowPosition", "alwaysOnTop"] as const;
export type ToggleKey = (typeof settingsToggles)[number];
const toggleLabels: Readonly<Record<ToggleKey, Word>> = words.settings.toggles;

/** The settings the settings page changes: the toggles and its three selectors. */
export type SettingKey = ToggleKey | "fpsLimit" | "pixelScale" | "language";

export function renderMenuPage(container: HTMLElement, onOpen: (page: MenuTarget) => void, language: Language): void {
  const grid = makeElement("div", "", "menu-grid");
  for (const entry of menuEntries) {
    grid.append(makeButton(say(language, menuLabels[entry.page]), () => onOpen(entry.page), `ui/${entry.icon}.png`));
  }
  container.append(grid);
}

/** How many of a shop item the player has: fish of that species in the tank, or inventory copies. */
function ownedCount(state: SaveState, id: string): number {
  const species = itemKey("fish", id);
  if (species !== undefined) {
    return state.fish.filter((fish) => fish.definitionId === species).length;
  }
  let count = 0;
  for (const row of state.inventory) if (row.definitionId === id) count += row.quantity;
  return count;
}

export function renderShopPage(
  container: HTMLElement,
  state: SaveState,
  onBuy: (id: string) => void,
  category: ShopCategory,
  onCategory: (category: ShopCategory) => void,
  onMyFish: () => void,
): void {
  const language = state.settings.language;
  container.append(makeButton(say(language, words.shop.myFish), onMyFish));
  const label = (entry: ShopCategory) => say(language, categoryLabels[entry]);
  const current = shopCategories.includes(category) ? label(category) : "";
  container.append(
    makeSelect(say(language, words.shop.category), shopCategories.map(label), current, (chosen) => {
      const picked = shopCategories.find((entry) => label(entry) === chosen);
      if (picked) onCategory(picked);
    }),
  );
  container.append(makeElement("small", say(language, words.shop.tankWater(state.waterType))));

  const list = makeElement("div", "", "item-list");
  const items = filterShopItems(category);
  for (const item of items) {
    const owned = state.ownedItems.includes(item.id);
    const count = ownedCount(state, item.id);
    const suffix = owned ? " · ✓" : count > 0 ? ` · ×${count}` : "";
    const button = makeButton(`${item.name} · ${item.price} ◇${suffix}`, () => onBuy(item.id), item.icon);
    // Species the tank cannot take and full tanks stay enabled: the purchase says why it refuses.
    button.disabled = owned || state.coins < item.price;
    button.title = say(language, item.requirements);
    const row = makeElement("div", "", "shop-row");
    row.append(button);
    list.append(row);
  }
  if (items.length === 0) {
    list.append(makeElement("p", say(language, words.shop.nothingListed)));
  }
  container.append(list);
}

export function renderMyFishPage(
  container: HTMLElement,
  state: SaveState,
  onSell: (instanceId: string) => void,
  onBack: () => void,
): void {
  const language = state.settings.language;
  container.append(makeButton(say(language, words.myFish.backToShop), onBack));
  container.append(makeElement("h3", say(language, words.shop.myFish)));
  if (state.fish.length === 0) {
    container.append(makeElement("p", say(language, words.myFish.noFish)));
    return;
  }
  // Built whole before it is shown: a fish that cannot be priced leaves no half list behind.
  const list = makeElement("div", "", "item-list");
  for (const fish of state.fish) {
    const info = fishSaleInfo(state, fish.instanceId);
    const row = makeElement("section", "", "fish-sale-row");
    row.dataset.fishId = fish.instanceId;
    const hunger = Math.round(fish.hunger);
    const age = fish.age.toFixed(1);
    row.append(
      makeElement("strong", info.definition.displayName),
      makeElement("code", say(language, words.myFish.fishId(fish.instanceId)), "fish-sale-id"),
      makeElement("p", say(language, words.myFish.prices(info.purchasePrice, info.salePrice))),
      makeElement("small", say(language, words.myFish.condition(hunger, age))),
      makeButton(say(language, words.myFish.sell), () => onSell(fish.instanceId)),
    );
    list.append(row);
  }
  container.append(list);
}

export function renderSellFishPage(
  container: HTMLElement,
  state: SaveState,
  instanceId: string,
  onConfirm: () => Promise<unknown>,
  onCancel: () => void,
): void {
  const info = fishSaleInfo(state, instanceId);
  const language = state.settings.language;
  container.append(
    makeElement("p", say(language, words.sale.question(info.definition.displayName, info.salePrice))),
    makeElement("code", say(language, words.myFish.fishId(instanceId)), "fish-sale-id"),
  );
  const actions = makeElement("div", "", "actions");
  const cancel = makeButton(say(language, words.sale.cancel), onCancel);
  // Disabled until the page is rebuilt, so a second click cannot sell twice.
  const confirm = makeButton(say(language, words.sale.confirm), async () => {
    if (confirm.disabled) return;
    confirm.disabled = true;
    cancel.disabled = true;
    await onConfirm();
  });
  actions.append(confirm, cancel);
  container.append(actions);
  cancel.focus();
}

export function renderDecorPage(
  container: HTMLElement,
  state: SaveState,
  editor: DecorationEditor,
  onReopen: () => void,
  onPersist: () => void,
  onBuy: () => void,
): void {
  const language = state.settings.language;
  const inTank = () => editor.selected !== undefined && state.decorations.some((piece) => piece.id === editor.selected);
  const hint = editor.inventoryId !== undefined ? words.decor.clickToPlace : words.decor.selectOrChoose;
  container.append(makeElement("p", say(language, hint)));
  container.append(
    makeChoiceSelect(say(language, words.decor.layer), decorationLayers, editor.layer, (layer) => {
      const selectedInTank = inTank();
      editor.setLayer(state, layer);
      if (selectedInTank) onPersist();
    }),
  );
  if (editor.selected !== undefined) {
    const actions = makeElement("div", "", "actions");
    actions.append(
      makeButton(say(language, words.decor.move), () => {
        editor.move(state);
        onReopen();
      }),
      makeButton(say(language, words.decor.store), () => {
        editor.store(state);
        onPersist();
        onReopen();
      }),
      makeButton(say(language, words.decor.flip), () => {
        editor.flip(state);
        onPersist();
      }),
    );
    container.append(actions);
  }
  const list = makeElement("div", "", "item-list");
  for (const row of state.inventory) {
    const definition = Object.hasOwn(decorationCatalog, row.definitionId) ? decorationCatalog[row.definitionId] : undefined;
    if (definition === undefined) continue;
    const placed = state.decorations.filter((piece) => piece.inventoryId === row.inventoryId).length;
    const free = row.quantity - placed;
    if (free <= 0) continue;
    list.append(
      makeButton(
        `${definition.name} ×${free}`,
        () => {
          editor.choose(state, row.inventoryId);
          onReopen();
        },
        definition.asset,
      ),
    );
  }
  container.append(list);
  container.append(makeButton(say(language, words.decor.buy), onBuy, "ui/shop.png"));
}

export function renderLightingPage(container: HTMLElement, state: SaveState, onChoose: (key: LightingKey) => void): void {
  const grid = makeElement("div", "", "menu-grid");
  for (const key of lightingKeys) {
    const lighting = lightingCatalog[key];
    const current = state.lighting === key ? " ✓" : "";
    const price = state.ownedItems.includes(itemId("light", key)) ? "" : ` · ${lighting.price} ◇`;
    const button = makeButton(`${lighting.name}${current}${price}`, () => onChoose(key), "ui/light.png");
    button.style.borderColor = `#${lighting.color.toString(16).padStart(6, "0")}`;
    grid.append(button);
  }
  container.append(grid);
}

/** The temperatures the water page offers, in °C; the save allows 18 to 30. */
export const temperatureOptions: readonly number[] = [22, 23, 24, 25, 26, 27, 28];

export function renderWaterPage(
  container: HTMLElement,
  state: SaveState,
  onChangeWater: () => void,
  onTemperature: (temperature: number) => void,
  onWaterType: (waterType: WaterType) => void,
): void {
  const language = state.settings.language;
  const label = (type: string) => say(language, words.waterType(type));
  container.append(
    makeSelect(say(language, words.water.type), waterTypes.map(label), label(state.waterType), (chosen) => {
      const picked = waterTypes.find((type) => label(type) === chosen);
      if (picked) onWaterType(picked);
    }),
  );
  const quality = Math.round(state.waterQuality);
  const glass = Math.round(state.glassCleanliness);
  // One paragraph of two lines: as two paragraphs, the gap between them made the page taller than its strip.
  const readings = makeElement("p");
  readings.append(say(language, words.water.quality(quality)), makeElement("br"), say(language, words.water.glass(glass)));
  container.append(readings);
  // A saved temperature that is no whole number from 22 to 28 matches no option: the selector shows no choice.
  container.append(
    makeChoiceSelect(say(language, words.water.temperature), temperatureOptions, state.temperature, onTemperature),
  );
  container.append(makeButton(say(language, words.water.change), onChangeWater, "ui/water.png"));
}

export function renderSettingsPage(
  container: HTMLElement,
  state: SaveState,
  onSetting: (key: SettingKey, value: Settings[SettingKey]) => void,
  onQuit: () => void,
  onReturnToCorner: () => void,
): void {
  const settings = state.settings;
  const language = settings.language;
  for (const key of settingsToggles) {
    const label = makeElement("label", say(language, toggleLabels[key]));
    const box = document.createElement("input");
    box.type = "checkbox";
    box.checked = settings[key];
    box.addEventListener("change", () => onSetting(key, box.checked));
    label.append(box);
    container.append(label);
  }
  container.append(
    makeChoiceSelect(say(language, words.settings.fps), fpsLimits, settings.fpsLimit, (fps) => onSetting("fpsLimit", fps)),
    makeChoiceSelect(say(language, words.settings.pixelScale), pixelScales, settings.pixelScale, (scale) =>
      onSetting("pixelScale", scale),
    ),
    makeChoiceSelect(say(language, words.settings.language), languages, settings.language, (code) =>
      onSetting("language", code),
    ),
    makeButton(say(language, words.settings.returnToCorner), onReturnToCorner),
    makeButton(say(language, words.settings.saveAndExit), onQuit),
  );
}
