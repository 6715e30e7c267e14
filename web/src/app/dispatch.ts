// The one road by which the panel shows a page: set the page, ask the host for the window with the menu
// strip, rebuild the panel whole, and wire each gesture of the page to the rules, sounds and saves.
import { foodTypes, itemId, itemKey, type FoodType, type LightingKey, type WaterType } from "../catalog";
import type { HostBridge } from "../host/bridge";
import type { NativeWindow } from "../host/window";
import { makeButton, makeChoiceSelect, makeElement } from "../panel/elements";
import {
  renderDecorPage,
  renderLightingPage,
  renderMenuPage,
  renderMyFishPage,
  renderSellFishPage,
  renderSettingsPage,
  renderShopPage,
  renderWaterPage,
  type SettingKey,
} from "../panel/pages";
import type { AudioSystem } from "../render/audio";
import { CLEAN_SECONDS, WATER_CHANGE_SECONDS, type TankRenderer } from "../render/renderer";
import { tutorialDone, type SaveState, type Settings } from "../save/schema";
import { assertSpeciesEligible, purchaseItem, sellFish, setWaterType, type ShopCategory } from "../shop/shop";
import { changeWater, cleanGlass, type DecorationEditor, type FishSystem } from "../sim";
import { say, words, type Language } from "../text";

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

/** The panel's own state, which its pages read and set; nothing of it is saved. */
export interface PanelState {
  /** The open page; empty while the panel is closed. */
  page: PageId | "";
  /** The shop's category, kept while the page runs. */
  category: ShopCategory;
  /** The fish whose sale waits for its confirmation. */
  pendingFishSale: string | undefined;
  /** The next tank click drops food. */
  feeding: boolean;
  /** The food that the feed page chose. */
  foodType: FoodType;
}

export function createPanelState(): PanelState {
  return { page: "", category: "fish", pendingFishSale: undefined, feeding: false, foodType: "flakes" };
}

/** What the pages use of the controller: the live state, the systems and the controller's own actions. */
export interface PageHost {
  readonly state: SaveState;
  /** The panel element. */
  readonly panel: HTMLElement;
  readonly editor: DecorationEditor;
  readonly aquarium: Pick<TankRenderer, "resize" | "prepareAnimal" | "cleanAnimation" | "waterAnimation">;
  readonly audio: Pick<AudioSystem, "play" | "sync">;
  readonly fish: FishSystem;
  readonly native: Pick<NativeWindow, "layout" | "syncPosition">;
  readonly bridge: Pick<HostBridge, "invoke" | "requestClose">;
  /** Appends an action to the controller's chain. */
  perform(action: () => unknown): Promise<void>;
  persist(): Promise<void>;
  /** Closes the panel (and clears what the panel state holds for an open page). */
  close(): Promise<void>;
  stats(): string;
  showError(error: unknown): void;
}

/** One opening of a page: the controller, the panel's state, and the road to open the next page. */
interface Opening {
  readonly app: PageHost;
  readonly panelState: PanelState;
  open(target: OpenTarget): Promise<void>;
  /** Opens a page as a new action on the chain. */
  switchTo(page: PageId): () => void;
}

export async function openPage(app: PageHost, panelState: PanelState, target: OpenTarget): Promise<void> {
  const open = (next: OpenTarget) => openPage(app, panelState, next);
  const switchTo = (page: PageId) => () => void app.perform(() => open(page));
  const opening: Opening = { app, panelState, open, switchTo };
  if (target !== "sell-fish") panelState.pendingFishSale = undefined;
  const state = app.state;
  if (target === "clean") {
    cleanGlass(state);
    app.aquarium.cleanAnimation = CLEAN_SECONDS;
    app.audio.play("clean", state);
    await app.persist();
    await app.close();
    return;
  }

  panelState.page = target;
  app.editor.active = target === "decor";
  app.panel.hidden = false;
  // The host makes room for the panel before anything of the page exists.
  await app.native.layout(state, true);

  app.panel.replaceChildren();
  // The page speaks the language of the settings as they are now.
  const language = state.settings.language;
  const header = makeElement("header");
  header.append(
    makeElement("strong", "GLIMMERDEEP"),
    makeButton("×", () => void app.perform(() => app.close())),
  );
  const content = makeElement("div", "", "content");
  app.panel.append(header, makeElement("div", app.stats(), "stats"), content);
  if (target !== "menu" && target !== "tutorial") {
    content.append(makeButton(say(language, words.frame.backToMenu), switchTo("menu")));
  }

  switch (target) {
    case "menu":
      renderMenuPage(content, (page) => void app.perform(() => open(page)), language);
      return;
    case "feed":
      buildFeedPage(opening, content, language);
      return;
    case "shop":
      buildShopPage(opening, content);
      return;
    case "my-fish":
      renderMyFishPage(
        content,
        state,
        (instanceId) =>
          void app.perform(async () => {
            panelState.pendingFishSale = instanceId;
            await open("sell-fish");
          }),
        switchTo("shop"),
      );
      return;
    case "sell-fish":
      buildSellPage(opening, content);
      return;
    case "lighting":
      renderLightingPage(content, state, (key) => void app.perform(() => chooseLighting(opening, key)));
      return;
    case "water":
      buildWaterPage(opening, content);
      return;
    case "decor":
      renderDecorPage(
        content,
        state,
        app.editor,
        switchTo("decor"),
        () => void app.perform(() => app.persist()),
        () => {
          panelState.category = "plants";
          switchTo("shop")();
        },
      );
      return;
    case "settings":
      renderSettingsPage(
        content,
        state,
        (key, value) => void app.perform(() => changeSetting(opening, key, value)),
        // The road of a close from the window manager, which the controller answers with its quit: the host
        // hears the close coming and, from then on, hands later starts to the next tank.
        () => void app.perform(() => app.bridge.requestClose()),
        () =>
          void app.perform(async () => {
            await app.native.syncPosition(true);
            await app.persist();
          }),
      );
      return;
    case "tutorial":
      buildTutorialPage(opening, content, language);
      return;
  }
}

function buildFeedPage({ app, panelState }: Opening, content: HTMLElement, language: Language): void {
  content.append(
    makeElement("p", say(language, words.feed.hint)),
    makeChoiceSelect(say(language, words.feed.food), foodTypes, panelState.foodType, (type) => {
      panelState.foodType = type;
    }),
    makeButton(
      say(language, words.feed.placeFood),
      () =>
        void app.perform(async () => {
          panelState.feeding = true;
          await app.close();
          app.showError(say(language, words.feed.clickNearSurface));
        }),
      "ui/feed.png",
    ),
  );
}

function buildShopPage({ app, panelState, open, switchTo }: Opening, content: HTMLElement): void {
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
        await open("shop");
      }),
    panelState.category,
    (category) => {
      panelState.category = category;
      switchTo("shop")();
    },
    switchTo("my-fish"),
  );
}

function buildSellPage({ app, panelState, open, switchTo }: Opening, content: HTMLElement): void {
  const instanceId = panelState.pendingFishSale;
  if (instanceId === undefined) return;
  renderSellFishPage(
    content,
    app.state,
    instanceId,
    () =>
      app.perform(async () => {
        // The confirmation may have waited in the chain while the panel was closed or changed.
        if (panelState.page !== "sell-fish" || panelState.pendingFishSale !== instanceId) return;
        panelState.pendingFishSale = undefined;
        try {
          await sellFish(app.state, instanceId, app.fish, () => app.persist());
        } finally {
          await open("my-fish");
        }
      }),
    switchTo("my-fish"),
  );
}

async function chooseLighting({ app, open }: Opening, key: LightingKey): Promise<void> {
  const state = app.state;
  const id = itemId("light", key);
  if (state.ownedItems.includes(id)) state.lighting = key;
  else purchaseItem(state, id);
  await app.persist();
  await open("lighting");
}

function buildWaterPage(opening: Opening, content: HTMLElement): void {
  const { app, open } = opening;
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
        await open("water");
      }),
    (temperature) => {
      state.temperature = temperature;
      void app.perform(() => app.persist());
    },
    (waterType) => void app.perform(() => switchWaterType(opening, waterType)),
  );
}

async function switchWaterType({ app, open }: Opening, waterType: WaterType): Promise<void> {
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
    await open("water");
  }
}

async function changeSetting({ app, open }: Opening, key: SettingKey, value: Settings[SettingKey]): Promise<void> {
  // The login entry is changed first: when the host cannot, the setting keeps telling the truth.
  if (key === "runOnStartup") await app.bridge.invoke("set_startup", { enabled: Boolean(value) });
  (app.state.settings as Record<SettingKey, Settings[SettingKey]>)[key] = value;
  app.audio.sync(app.state);
  await app.persist();
  await open("settings");
}

function buildTutorialPage({ app, open }: Opening, content: HTMLElement, language: Language): void {
  const step = words.tutorial.steps[app.state.settings.tutorialStep];
  if (step) content.append(makeElement("p", say(language, step)));
  content.append(
    makeButton(
      say(language, words.tutorial.continue),
      () =>
        void app.perform(async () => {
          const settings = app.state.settings;
          // A Continue queued behind the last step's finishing action finds the tutorial done.
          if (settings.tutorialStep >= tutorialDone) return;
          settings.tutorialStep += 1;
          await app.persist();
          if (settings.tutorialStep >= tutorialDone) await app.close();
          else await open("tutorial");
        }),
    ),
  );
}
