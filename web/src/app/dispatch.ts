// The one road by which the panel shows a page: set the page, ask the host for the window with the menu
// strip, rebuild the panel whole, and wire each gesture of the page to the rules, sounds and saves.
import { foodTypes, itemId, itemKey, type FoodType, type LightingKey, type WaterType } from "../catalog";
import { makeButton, makeElement, makeSelect } from "../panel/elements";
import {
  renderDecorPage,
  renderLightingPage,
  renderMenuPage,
  renderMyFishPage,
  renderSellFishPage,
  renderSettingsPage,
  renderShopPage,
  renderWaterPage,
  t,
  type SettingKey,
} from "../panel/pages";
import { CLEAN_SECONDS, WATER_CHANGE_SECONDS } from "../render/renderer";
import type { Settings } from "../save/schema";
import { assertSpeciesEligible, purchaseItem, sellFish, setWaterType } from "../shop/shop";
import { changeWater, cleanGlass } from "../sim";
import type { AppController } from "./controller";

export type PageId =
  | "menu"
  | "feed"
  | "shop"
  | "my-fish"
  | "sell-fish"
  | "lighting"
  | "water"
  | "decor"
  | "settings"
  | "tutorial";

/** "clean" runs through `open` like a page but is an action: it closes the panel. */
export type OpenTarget = PageId | "clean";

/** The step at which the tutorial is done; the save allows no higher value. */
export const TUTORIAL_DONE = 4;

export const tutorialSteps: readonly { readonly pt: string; readonly en: string }[] = [
  {
    pt: "Bem-vindo ao seu aquário! Ele ficará aqui enquanto você usa o computador.",
    en: "Welcome to your aquarium! It stays here while you use your computer.",
  },
  {
    pt: "Alimentar: clique no aquário, escolha Alimentar e depois clique perto da superfície.",
    en: "Feed: click the aquarium, choose Feed, then click near the surface.",
  },
  {
    pt: "Decorar: escolha um item e clique para posicionar. Selecione objetos para mover ou guardar.",
    en: "Decorate: choose an item, click to place; select existing objects to move or store.",
  },
  {
    pt: "Loja: peixes felizes geram moedas. Compre peixes, plantas e expansões.",
    en: "Shop: happy fish earn coins. Buy fish, plants and aquarium expansions.",
  },
];

/** Opens a page as a new action on the chain. */
function switchTo(app: AppController, page: PageId): () => void {
  return () => void app.perform(() => app.open(page));
}

export async function openPage(app: AppController, target: OpenTarget): Promise<void> {
  if (target !== "sell-fish") app.pendingFishSale = undefined;
  const state = app.state;
  if (target === "clean") {
    cleanGlass(state);
    app.aquarium.cleanAnimation = CLEAN_SECONDS;
    app.audio.play("clean", state);
    await app.persist();
    await app.close();
    return;
  }

  app.page = target;
  app.editor.active = target === "decor";
  app.panel.hidden = false;
  // The host makes room for the panel before anything of the page exists.
  await app.native.layout(state, true);

  const panel = app.panel;
  panel.replaceChildren();
  const header = makeElement("header");
  header.append(
    makeElement("strong", "GLIMMERDEEP"),
    makeButton("×", () => void app.perform(() => app.close())),
  );
  const content = makeElement("div", "", "content");
  panel.append(header, makeElement("div", app.stats(), "stats"), content);
  if (target !== "menu" && target !== "tutorial") content.append(makeButton("‹ Menu", switchTo(app, "menu")));

  const en = app.en;
  switch (target) {
    case "menu":
      renderMenuPage(content, (page) => void app.perform(() => app.open(page)), en);
      return;
    case "feed":
      buildFeedPage(app, content, en);
      return;
    case "shop":
      buildShopPage(app, content);
      return;
    case "my-fish":
      renderMyFishPage(
        content,
        state,
        (instanceId) =>
          void app.perform(async () => {
            app.pendingFishSale = instanceId;
            await app.open("sell-fish");
          }),
        switchTo(app, "shop"),
      );
      return;
    case "sell-fish":
      buildSellPage(app, content);
      return;
    case "lighting":
      renderLightingPage(content, state, (key) => void app.perform(() => chooseLighting(app, key)));
      return;
    case "water":
      buildWaterPage(app, content);
      return;
    case "decor":
      renderDecorPage(
        content,
        state,
        app.editor,
        switchTo(app, "decor"),
        () => void app.perform(() => app.persist()),
        () => {
          app.category = "plants";
          switchTo(app, "shop")();
        },
      );
      return;
    case "settings":
      renderSettingsPage(
        content,
        state,
        (key, value) => void app.perform(() => changeSetting(app, key, value)),
        () => void app.perform(() => app.quit()),
        () =>
          void app.perform(async () => {
            await app.native.syncPosition(true);
            await app.persist();
          }),
      );
      return;
    case "tutorial":
      buildTutorialPage(app, content, en);
      return;
  }
}

function buildFeedPage(app: AppController, content: HTMLElement, en: boolean): void {
  content.append(
    makeElement(
      "p",
      t(
        en,
        "Escolha a ração e clique perto da superfície. A ração básica alimenta todas as espécies.",
        "Choose food, then click near the surface. Basic flakes feed every species.",
      ),
    ),
    makeSelect(t(en, "Ração", "Food"), foodTypes, app.foodType, (value) => {
      app.foodType = value as FoodType;
    }),
    makeButton(
      t(en, "Soltar comida", "Place food"),
      () =>
        void app.perform(async () => {
          app.feeding = true;
          await app.close();
          app.showError(t(en, "Clique perto da superfície para alimentar.", "Click near the surface to feed."));
        }),
      "ui/feed.png",
    ),
  );
}

function buildShopPage(app: AppController, content: HTMLElement): void {
  const state = app.state;
  renderShopPage(
    content,
    state,
    (id) =>
      void app.perform(async () => {
        const speciesId = itemKey("fish", id);
        if (speciesId !== undefined) {
          assertSpeciesEligible(state, speciesId);
          // The sheets are loaded before the fish exists, so its first frame can draw it.
          await app.aquarium.prepareAnimal(speciesId);
        }
        purchaseItem(state, id);
        app.aquarium.resize(state);
        app.audio.play("purchase", state);
        await app.persist();
        await app.open("shop");
      }),
    app.category,
    (category) => {
      app.category = category;
      switchTo(app, "shop")();
    },
    switchTo(app, "my-fish"),
  );
}

function buildSellPage(app: AppController, content: HTMLElement): void {
  const instanceId = app.pendingFishSale;
  if (instanceId === undefined) return;
  renderSellFishPage(
    content,
    app.state,
    instanceId,
    () =>
      app.perform(async () => {
        // The confirmation may have waited in the chain while the panel was closed or changed.
        if (app.page !== "sell-fish" || app.pendingFishSale !== instanceId) return;
        app.pendingFishSale = undefined;
        try {
          await sellFish(app.state, instanceId, app.fish, () => app.persist());
        } finally {
          await app.open("my-fish");
        }
      }),
    switchTo(app, "my-fish"),
  );
}

async function chooseLighting(app: AppController, key: LightingKey): Promise<void> {
  const state = app.state;
  const id = itemId("light", key);
  if (state.ownedItems.includes(id)) state.lighting = key;
  else purchaseItem(state, id);
  await app.persist();
  await app.open("lighting");
}

function buildWaterPage(app: AppController, content: HTMLElement): void {
  const state = app.state;
  renderWaterPage(
    content,
    state,
    () =>
      void app.perform(async () => {
        changeWater(state);
        app.aquarium.waterAnimation = WATER_CHANGE_SECONDS;
        app.audio.play("waterChange", state);
        await app.persist();
        await app.open("water");
      }),
    (temperature) => {
      state.temperature = temperature;
      void app.perform(() => app.persist());
    },
    (waterType) => void app.perform(() => switchWaterType(app, waterType)),
  );
}

async function switchWaterType(app: AppController, waterType: WaterType): Promise<void> {
  const state = app.state;
  const previous = state.waterType;
  try {
    try {
      setWaterType(state, waterType);
      await app.persist();
    } catch (failure) {
      // Nothing stored holds the new type, so the tank keeps the old one.
      state.waterType = previous;
      throw failure;
    }
  } finally {
    await app.open("water");
  }
}

async function changeSetting(app: AppController, key: SettingKey, value: Settings[SettingKey]): Promise<void> {
  // The login entry is changed first: when the host cannot, the setting keeps telling the truth.
  if (key === "runOnStartup") await app.bridge.invoke("set_startup", { enabled: Boolean(value) });
  (app.state.settings as Record<SettingKey, Settings[SettingKey]>)[key] = value;
  app.audio.sync(app.state);
  await app.persist();
  await app.open("settings");
}

function buildTutorialPage(app: AppController, content: HTMLElement, en: boolean): void {
  const step = tutorialSteps[app.state.settings.tutorialStep];
  if (step) content.append(makeElement("p", en ? step.en : step.pt));
  content.append(
    makeButton(
      t(en, "Continuar", "Continue"),
      () =>
        void app.perform(async () => {
          const settings = app.state.settings;
          // A Continue queued behind the last step's finishing action finds the tutorial done.
          if (settings.tutorialStep >= TUTORIAL_DONE) return;
          settings.tutorialStep += 1;
          await app.persist();
          if (settings.tutorialStep >= TUTORIAL_DONE) await app.close();
          else await app.open("tutorial");
        }),
    ),
  );
}
