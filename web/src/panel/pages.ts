// The panel's page builders. Each reads the live state once, appends plain elements to the container it is
// given and hands every gesture to a callback of the controller; none of them updates a page in place.
import {
  decorationCatalog,
  itemId,
  itemKey,
  lightingCatalog,
  lightingKeys,
  waterTypeLabel,
  waterTypes,
  type LightingKey,
  type WaterType,
} from "../catalog";
import { decorationLayers, type DecorationLayer, type SaveState, type Settings } from "../save/schema";
import { filterShopItems, fishSaleInfo, type ShopCategory } from "../shop/shop";
import type { DecorationEditor } from "../sim/decorationEditor";
import { makeButton, makeElement, makeSelect } from "./elements";

export type MenuTarget = "feed" | "clean" | "water" | "lighting" | "decor" | "shop" | "settings";

interface Texts {
  readonly pt: string;
  readonly en: string;
}

export const menuEntries: readonly (Texts & { readonly page: MenuTarget; readonly icon: string })[] = [
  { page: "feed", pt: "Alimentar", en: "Feed", icon: "feed" },
  { page: "clean", pt: "Limpar vidro", en: "Clean glass", icon: "clean" },
  { page: "water", pt: "Água", en: "Water", icon: "water" },
  { page: "lighting", pt: "Iluminação", en: "Lighting", icon: "light" },
  { page: "decor", pt: "Decorar", en: "Decorate", icon: "decor" },
  { page: "shop", pt: "Loja", en: "Shop", icon: "shop" },
  { page: "settings", pt: "Configurações", en: "Settings", icon: "settings" },
];

export const shopCategoryLabels: readonly (Texts & { readonly category: ShopCategory })[] = [
  { category: "fish", pt: "Todos os animais", en: "All animals" },
  { category: "freshwater", pt: "Água Doce", en: "Freshwater" },
  { category: "saltwater", pt: "Água Salgada", en: "Saltwater" },
  { category: "other_animals", pt: "Outros Animais", en: "Other animals" },
  { category: "plants", pt: "Plantas", en: "Plants" },
  { category: "natural", pt: "Pedras", en: "Rocks" },
  { category: "objects", pt: "Decorações", en: "Decorations" },
  { category: "lighting", pt: "Iluminação", en: "Lighting" },
  { category: "tanks", pt: "Aquários", en: "Tanks" },
  { category: "food", pt: "Ração", en: "Food" },
];

export type ToggleKey = "sound" | "music" | "animations" | "runOnStartup" | "lockWindowPosition" | "alwaysOnTop";

export const settingsToggles: readonly (Texts & { readonly key: ToggleKey })[] = [
  { key: "sound", pt: "Som", en: "Sound" },
  { key: "music", pt: "Música", en: "Music" },
  { key: "animations", pt: "Animações", en: "Animations" },
  { key: "runOnStartup", pt: "Iniciar com Windows", en: "Run on startup" },
  { key: "lockWindowPosition", pt: "Travar posição", en: "Lock position" },
  { key: "alwaysOnTop", pt: "Sempre visível", en: "Always on top" },
];

/** The settings the settings page changes: the toggles and its three selectors. */
export type SettingKey = ToggleKey | "fpsLimit" | "pixelScale" | "language";

export function isEnglish(state: SaveState): boolean {
  return state.settings.language === "en";
}

/** Picks the text of the page's language. */
export function say(en: boolean, texts: Texts): string {
  return en ? texts.en : texts.pt;
}

/** The Portuguese or the English text, by the page's language. */
export const t = (en: boolean, pt: string, english: string): string => (en ? english : pt);

export function renderMenuPage(container: HTMLElement, onOpen: (page: MenuTarget) => void, en: boolean): void {
  const grid = makeElement("div", "", "menu-grid");
  for (const entry of menuEntries) {
    grid.append(makeButton(say(en, entry), () => onOpen(entry.page), `ui/${entry.icon}.png`));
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
  const en = isEnglish(state);
  container.append(makeButton(t(en, "Meus peixes", "My fish"), onMyFish));
  const labels = shopCategoryLabels.map((entry) => say(en, entry));
  const current = shopCategoryLabels.find((entry) => entry.category === category);
  container.append(
    makeSelect(t(en, "Categoria", "Category"), labels, current ? say(en, current) : "", (label) => {
      const chosen = shopCategoryLabels.find((entry) => say(en, entry) === label);
      if (chosen) onCategory(chosen.category);
    }),
  );
  const water = waterTypeLabel(state.waterType, en);
  container.append(makeElement("small", t(en, `Aquário: ${water}`, `Tank: ${water}`)));

  const list = makeElement("div", "", "item-list");
  const items = filterShopItems(category);
  for (const item of items) {
    const owned = state.ownedItems.includes(item.id);
    const count = ownedCount(state, item.id);
    const suffix = owned ? " · ✓" : count > 0 ? ` · ×${count}` : "";
    const button = makeButton(`${item.name} · ${item.price} ◇${suffix}`, () => onBuy(item.id), item.icon);
    // Species the tank cannot take and full tanks stay enabled: the purchase says why it refuses.
    button.disabled = owned || state.coins < item.price;
    button.title = item.requirements;
    const row = makeElement("div", "", "shop-row");
    row.append(button);
    list.append(row);
  }
  if (items.length === 0) {
    list.append(
      makeElement("p", t(en, "Nenhum animal disponível nesta categoria por enquanto.", "No animals available in this category yet.")),
    );
  }
  container.append(list);
}

export function renderMyFishPage(
  container: HTMLElement,
  state: SaveState,
  onSell: (instanceId: string) => void,
  onBack: () => void,
): void {
  const en = isEnglish(state);
  container.append(makeButton(t(en, "‹ Loja", "‹ Shop"), onBack));
  container.append(makeElement("h3", t(en, "Meus peixes", "My fish")));
  if (state.fish.length === 0) {
    container.append(
      makeElement("p", t(en, "Seu aquário está sem peixes. Visite a loja para comprar um.", "Your aquarium has no fish. Visit the shop to buy one.")),
    );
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
      makeElement("code", `ID: ${fish.instanceId}`, "fish-sale-id"),
      makeElement(
        "p",
        t(
          en,
          `Preço original: ${info.purchasePrice} · Venda: ${info.salePrice} moedas`,
          `Original price: ${info.purchasePrice} · Sale: ${info.salePrice} coins`,
        ),
      ),
      makeElement("small", t(en, `Fome: ${hunger}% · Idade: ${age} h`, `Hunger: ${hunger}% · Age: ${age} h`)),
      makeButton(t(en, "Vender", "Sell"), () => onSell(fish.instanceId)),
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
  const en = isEnglish(state);
  const name = info.definition.displayName;
  container.append(
    makeElement("p", t(en, `Vender ${name} por ${info.salePrice} moedas?`, `Sell ${name} for ${info.salePrice} coins?`)),
    makeElement("code", `ID: ${instanceId}`, "fish-sale-id"),
  );
  const actions = makeElement("div", "", "actions");
  const cancel = makeButton(t(en, "Cancelar", "Cancel"), onCancel);
  // Disabled until the page is rebuilt, so a second click cannot sell twice.
  const confirm = makeButton(t(en, "Confirmar venda", "Confirm sale"), async () => {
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
  const en = isEnglish(state);
  const inTank = () => editor.selected !== undefined && state.decorations.some((piece) => piece.id === editor.selected);
  container.append(
    makeElement(
      "p",
      editor.inventoryId !== undefined
        ? t(en, "Clique no aquário para posicionar. ESC cancela.", "Click the tank to place. ESC cancels.")
        : t(en, "Selecione um objeto no aquário ou escolha no inventário.", "Select an object in the tank, or choose from inventory."),
    ),
  );
  container.append(
    makeSelect(t(en, "Camada", "Layer"), decorationLayers, editor.layer, (value) => {
      const selectedInTank = inTank();
      editor.setLayer(state, value as DecorationLayer);
      if (selectedInTank) onPersist();
    }),
  );
  if (editor.selected !== undefined) {
    const actions = makeElement("div", "", "actions");
    actions.append(
      makeButton(t(en, "Mover", "Move"), () => {
        editor.move(state);
        onReopen();
      }),
      makeButton(t(en, "Guardar", "Store"), () => {
        editor.store(state);
        onPersist();
        onReopen();
      }),
      makeButton(t(en, "Virar", "Flip"), () => {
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
  container.append(makeButton(t(en, "Comprar decoração", "Buy decoration"), onBuy, "ui/shop.png"));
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

export const temperatureOptions: readonly string[] = ["22", "23", "24", "25", "26", "27", "28"];

export function renderWaterPage(
  container: HTMLElement,
  state: SaveState,
  onChangeWater: () => void,
  onTemperature: (temperature: number) => void,
  onWaterType: (waterType: WaterType) => void,
): void {
  const en = isEnglish(state);
  container.append(
    makeSelect(
      t(en, "Tipo de água", "Water type"),
      waterTypes.map((type) => waterTypeLabel(type, en)),
      waterTypeLabel(state.waterType, en),
      (label) => {
        const chosen = waterTypes.find((type) => waterTypeLabel(type, en) === label);
        if (chosen) onWaterType(chosen);
      },
    ),
  );
  const quality = Math.round(state.waterQuality);
  const glass = Math.round(state.glassCleanliness);
  container.append(
    makeElement("p", t(en, `Qualidade da água: ${quality}%`, `Water quality: ${quality}%`)),
    makeElement("p", t(en, `Vidro: ${glass}%`, `Glass: ${glass}%`)),
  );
  // A saved temperature that is no whole number from 22 to 28 matches no option: the selector shows no choice.
  container.append(
    makeSelect(t(en, "Temperatura °C", "Temperature °C"), temperatureOptions, String(state.temperature), (value) =>
      onTemperature(Number(value)),
    ),
  );
  container.append(makeButton(t(en, "Trocar água", "Change water"), onChangeWater, "ui/water.png"));
}

export function renderSettingsPage(
  container: HTMLElement,
  state: SaveState,
  onSetting: (key: SettingKey, value: Settings[SettingKey]) => void,
  onQuit: () => void,
  onReturnToCorner: () => void,
): void {
  const en = isEnglish(state);
  const settings = state.settings;
  for (const toggle of settingsToggles) {
    const label = makeElement("label", say(en, toggle));
    const box = document.createElement("input");
    box.type = "checkbox";
    box.checked = settings[toggle.key];
    box.addEventListener("change", () => onSetting(toggle.key, box.checked));
    label.append(box);
    container.append(label);
  }
  container.append(
    makeSelect("FPS", ["30", "60"], String(settings.fpsLimit), (value) =>
      onSetting("fpsLimit", Number(value) as Settings["fpsLimit"]),
    ),
    makeSelect(t(en, "Escala dos pixels", "Pixel scale"), ["2", "3", "4"], String(settings.pixelScale), (value) =>
      onSetting("pixelScale", Number(value) as Settings["pixelScale"]),
    ),
    makeSelect(t(en, "Idioma", "Language"), ["pt-BR", "en"], settings.language, (value) =>
      onSetting("language", value as Settings["language"]),
    ),
    makeButton(t(en, "Voltar para o canto inferior direito", "Return to bottom-right corner"), onReturnToCorner),
    makeButton(t(en, "Salvar e sair", "Save and exit"), onQuit),
  );
}
