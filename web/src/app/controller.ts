// The page's one controller: owns the live save and every system of the page, starts them in a fixed order,
// turns presses and keys into actions on one chain, runs each frame and ends the program through the host.
import { BUBBLE_DIFFUSER, tankOf } from "../catalog";
import { createShellBridge, type HostBridge } from "../host/bridge";
import { createHostSaveBackend } from "../host/saveBackend";
import { NativeWindow } from "../host/window";
import { AudioSystem } from "../render/audio";
import { TankRenderer } from "../render/renderer";
import { SaveSystem } from "../save/saveSystem";
import { tutorialDone, type SaveState } from "../save/schema";
import {
  advanceHours,
  BubbleSystem,
  catchUpOffline,
  clamp,
  computeHappiness,
  DecorationEditor,
  FishSystem,
  FoodSystem,
  FrameLoop,
  SECONDS_PER_HOUR,
} from "../sim";
import { failureText, say, words, type Language } from "../text";
import { createPanelState, openPage, type OpenTarget, type PageHost } from "./dispatch";

/** What the controller uses of the tank renderer. */
export type TankView = Pick<TankRenderer, "init" | "draw" | "resize" | "prepareAnimal" | "cleanAnimation" | "waterAnimation">;

/** What the controller uses of the audio system. */
export type SoundPlayer = Pick<AudioSystem, "play" | "sync">;

/** The parts a test may replace; the page itself takes every default. */
export interface ControllerParts {
  bridge: HostBridge;
  aquarium: TankView;
  audio: SoundPlayer;
  /** Wall clock in milliseconds since the epoch. */
  now: () => number;
}

/** A press on the tank element, as the pointer and mouse events give it. */
export interface Press {
  readonly button: number;
  readonly clientX: number;
  readonly clientY: number;
}

export const NOTICE_MS = 6000;
export const SAVE_EVERY_SECONDS = 30;
export const STATS_EVERY_SECONDS = 2;
/** Rows of tank pixels at the top that drag the window instead of clicking the tank. */
export const DRAG_STRIP_ROWS = 3;
/** Pellets come to rest this many tank pixels above the tank's bottom edge. */
const PELLET_FLOOR_ABOVE_BOTTOM = 12;
/** Bubbles rise from this far right of the first diffuser's corner, at its top... */
const DIFFUSER_OUTLET_X = 12;
/** ...or, without a diffuser, from this spot near the floor's left end. */
const BUBBLE_CORNER = { x: 8, aboveBottom: 13 } as const;
/** Food drops only for a click in this upper share of the water's height... */
const FEED_TOP_SHARE = 0.35;
/** ...and falls at least this far from the side walls. */
const FEED_WALL_MARGIN = 12;

/** Running totals of the page's own work in its frames: the simulation and the drawing, in milliseconds. */
export interface FrameCost {
  frames: number;
  simulationMs: number;
  drawingMs: number;
}

/** Where diagnostics read a copy of the frame totals, from the page's window. */
export const FRAME_COST_PROPERTY = "glimmerdeepFrameCost";

export class AppController implements PageHost {
  state!: SaveState;
  readonly bridge: HostBridge;
  readonly aquarium: TankView;
  readonly fish = new FishSystem();
  readonly food = new FoodSystem();
  readonly bubbles = new BubbleSystem();
  readonly editor = new DecorationEditor();
  readonly saveSystem: SaveSystem;
  readonly native: NativeWindow;
  readonly audio: SoundPlayer;
  loop: FrameLoop | undefined;
  /** The panel's pages' own state; the dispatch sets it, the controller's clicks and keys read it. */
  readonly panelState = createPanelState();
  private noticeTimer: ReturnType<typeof setTimeout> | undefined;
  timeToSave = 0;
  timeToUI = 0;
  closing = false;
  actions: Promise<void> = Promise.resolve();
  readonly frameCost: FrameCost = { frames: 0, simulationMs: 0, drawingMs: 0 };
  private readonly now: () => number;

  constructor(
    readonly host: HTMLElement,
    readonly panel: HTMLElement,
    readonly notice: HTMLElement,
    parts: Partial<ControllerParts> = {},
  ) {
    this.bridge = parts.bridge ?? createShellBridge();
    this.aquarium = parts.aquarium ?? new TankRenderer();
    this.audio = parts.audio ?? new AudioSystem();
    this.now = parts.now ?? (() => Date.now());
    this.saveSystem = new SaveSystem(createHostSaveBackend(this.bridge));
    this.native = new NativeWindow(this.bridge);
  }

  /** The page's language, as the settings say now. */
  get language(): Language {
    return this.state.settings.language;
  }

  async start(): Promise<void> {
    await this.native.init();
    this.state = await this.saveSystem.load();
    this.native.onPositionChanged = () => void this.perform(() => this.persist());
    this.native.onError = (message) => this.showError(message);
    catchUpOffline(this.state, this.now());
    await this.aquarium.init(this.host, this.state);
    await this.native.layout(this.state, false);
    // Written as loaded, migrated and caught up; the catch-up has already stamped the time.
    await this.saveSystem.save(this.state);

    this.host.addEventListener("pointerdown", (event) => this.onPointerDown(event));
    this.host.addEventListener("mousedown", (event) => this.onMouseDown(event));
    this.host.ownerDocument.addEventListener("keydown", (event) => this.onKeyDown(event));
    await this.bridge.onFocusChanged((focused) => {
      if (!focused) void this.perform(() => this.close());
    });
    await this.bridge.onCloseRequested((event) => {
      // Once quit has saved, the close goes through; the shell then refuses the window's destruction and
      // the program ends through the quit already under way.
      if (this.closing) return;
      event.preventDefault();
      void this.perform(() => this.quit());
    });

    // A copy, so that a reader cannot alter the totals.
    Object.defineProperty(this.host.ownerDocument.defaultView ?? {}, FRAME_COST_PROPERTY, {
      configurable: true,
      get: () => ({ ...this.frameCost }),
    });
    this.loop = new FrameLoop(
      (dt, rawDt) => this.update(dt, rawDt),
      () => this.state.settings.fpsLimit,
    );
    this.loop.onError = (error) => {
      console.error(error);
      this.showError(error);
    };
    this.loop.start();
    this.audio.sync(this.state);
    if (this.state.settings.tutorialStep < tutorialDone) await this.open("tutorial");
  }

  /** The press's position in tank pixels, fractions kept. */
  tankPoint(press: Press): { x: number; y: number } {
    const box = this.host.getBoundingClientRect();
    const tank = tankOf(this.state);
    return {
      x: ((press.clientX - box.left) * tank.width) / box.width,
      y: ((press.clientY - box.top) * tank.height) / box.height,
    };
  }

  onTopFrame(press: Press): boolean {
    return press.button === 0 && this.tankPoint(press).y < DRAG_STRIP_ROWS;
  }

  private onPointerDown(press: MouseEvent): void {
    if (this.onTopFrame(press)) return;
    // A press is the user's gesture the web view waits for before it lets the music play.
    this.audio.sync(this.state);
    this.host.focus();
    void this.perform(() => this.click(press));
  }

  private onMouseDown(press: MouseEvent): void {
    if (!this.onTopFrame(press)) return;
    press.preventDefault();
    this.native.startDrag().catch((reason: unknown) => this.showError(reason));
  }

  private onKeyDown(event: KeyboardEvent): void {
    if (event.key !== "Escape") return;
    this.panelState.feeding = false;
    this.editor.inventoryId = undefined;
    void this.perform(() => this.close());
  }

  update(dt: number, rawDt: number): void {
    const started = performance.now();
    const state = this.state;
    const tank = tankOf(state);
    // Only a step of the model stamps the time, so no save claims time the tank has not lived through. A frame
    // that fails after this step has run the model; one that fails inside it leaves the stamp where it was, and
    // the next start catches up from there. That time is not carried to the next frame, where a step that had
    // failed part-way would apply twice.
    advanceHours(state, rawDt / SECONDS_PER_HOUR);
    state.lastUpdateAt = this.now();
    this.timeToSave += rawDt;
    this.timeToUI += rawDt;
    if (this.timeToSave >= SAVE_EVERY_SECONDS) {
      // A long stall saves once; the surplus is not carried over. The save runs after the frame, on the chain;
      // asking for it here keeps it coming while a later step of the frame keeps failing.
      this.timeToSave = 0;
      void this.perform(() => this.persist());
    }
    this.food.step(state, dt, tank.height - PELLET_FLOOR_ABOVE_BOTTOM);
    this.fish.update(state, this.food, dt);
    if (state.settings.animations) {
      const diffuser = state.decorations.find((piece) => piece.type === BUBBLE_DIFFUSER);
      if (diffuser) this.bubbles.step(dt, diffuser.x + DIFFUSER_OUTLET_X, diffuser.y);
      else this.bubbles.step(dt, BUBBLE_CORNER.x, tank.height - BUBBLE_CORNER.aboveBottom);
    }
    const drawing = performance.now();
    this.aquarium.draw(state, this.fish, this.bubbles, this.food, dt, this.editor.selected);
    const drawn = performance.now();
    this.frameCost.frames += 1;
    this.frameCost.simulationMs += drawing - started;
    this.frameCost.drawingMs += drawn - drawing;
    if (this.timeToUI > STATS_EVERY_SECONDS) {
      this.timeToUI = 0;
      const line = this.panel.querySelector(".stats");
      if (line) line.textContent = this.stats();
    }
  }

  stats(): string {
    const state = this.state;
    const coins = Math.trunc(state.coins);
    const happiness = Math.round(computeHappiness(state));
    const happy = say(this.language, words.frame.happy);
    return `${coins} ◇  ·  ${happiness}% ${happy}  ·  ${state.fish.length}/${tankOf(state).maxFish}`;
  }

  /** Appends an action to the chain; a failure is shown and the chain goes on. */
  perform(action: () => unknown): Promise<void> {
    this.actions = this.actions.then(action).then(
      () => undefined,
      (reason: unknown) => this.showError(reason),
    );
    return this.actions;
  }

  showError(error: unknown): void {
    this.notice.textContent = failureText(error, this.language);
    this.notice.hidden = false;
    if (this.noticeTimer !== undefined) clearTimeout(this.noticeTimer);
    this.noticeTimer = setTimeout(() => this.hideNotice(), NOTICE_MS);
  }

  private hideNotice(): void {
    if (this.noticeTimer !== undefined) clearTimeout(this.noticeTimer);
    this.noticeTimer = undefined;
    this.notice.hidden = true;
  }

  /** Saves the state as it is; `lastUpdateAt` stays the time of the model's last step (see `update`). */
  async persist(): Promise<void> {
    await this.saveSystem.save(this.state);
  }

  async close(): Promise<void> {
    this.panelState.pendingFishSale = undefined;
    this.panelState.page = "";
    this.panel.hidden = true;
    this.editor.active = false;
    this.editor.selected = undefined;
    await this.native.layout(this.state, false);
  }

  async click(press: Press): Promise<void> {
    const { x, y } = this.tankPoint(press);
    const tank = tankOf(this.state);
    const panel = this.panelState;
    if (panel.feeding) {
      if (y > FEED_TOP_SHARE * tank.height) {
        this.showError(say(this.language, words.feed.chooseUpperWater));
        return;
      }
      this.food.feed(this.state, clamp(x, FEED_WALL_MARGIN, tank.width - FEED_WALL_MARGIN), panel.foodType);
      this.audio.play("feed", this.state);
      panel.feeding = false;
      this.hideNotice();
      await this.persist();
      return;
    }
    if (this.editor.active) {
      if (this.editor.click(this.state, x, y)) {
        this.audio.play("placeDecoration", this.state);
        await this.persist();
      }
      await this.open("decor");
      return;
    }
    if (panel.page !== "") await this.close();
    else await this.open("menu");
  }

  async quit(): Promise<void> {
    await this.native.syncPosition(false);
    await this.persist();
    this.closing = true;
    this.loop?.stop();
    await this.bridge.invoke("quit");
  }

  open(target: OpenTarget): Promise<void> {
    return openPage(this, this.panelState, target);
  }
}
