// The page's side of the window placement: asks the host to lay the window out, follows the window's moves,
// keeps the tank position the host reports in the save's settings, and sizes the page to the host's layout.
import { tankOf } from "../catalog/tanks";
import type { SaveState } from "../save/schema";
import { PageError } from "../text";
import type { HostBridge } from "./bridge";
import type { LayoutRequest, NativeLayout } from "./protocol";

/** Quiet time after the last window move before the host is asked where the tank went. */
export const SYNC_DELAY_MS = 350;

export class NativeWindow {
  /** Tail of the chain that runs `layout` and `sync_window_position` one after another. */
  queue: Promise<void> = Promise.resolve();
  current: NativeLayout | undefined;
  state: SaveState | undefined;
  moveTimer: ReturnType<typeof setTimeout> | undefined;
  onPositionChanged: () => void = () => {};
  onError: (message: unknown) => void = () => {};

  constructor(private readonly bridge: HostBridge) {}

  async init(): Promise<void> {
    if (!this.bridge.inHost()) throw new PageError("outsideHost");
    // A payload that does not fit the protocol is shown like the host's own placement errors.
    const fault = (error: Error) => this.onError(error);
    await this.bridge.listen("native-layout", (layout) => this.apply(layout), fault);
    await this.bridge.listen("native-position-error", (message) => this.onError(message), fault);
    await this.bridge.onWindowMoved(() => this.scheduleSync());
    window.addEventListener("resize", () => {
      if (this.current) this.applyStyle(this.current);
    });
  }

  layout(state: SaveState, menu: boolean): Promise<void> {
    this.state = state;
    const size = tankOf(state);
    const settings = state.settings;
    // Built now: a later change of the settings must not alter a request already waiting in the queue.
    const request: LayoutRequest = {
      width: size.width,
      height: size.height,
      pixelScale: settings.pixelScale,
      menu,
      alwaysOnTop: settings.alwaysOnTop,
      windowPosition: settings.windowPosition ?? null,
      lockWindowPosition: settings.lockWindowPosition,
    };
    return this.enqueue(async () => {
      this.apply(await this.bridge.invoke("layout", { request }));
    });
  }

  scheduleSync(): void {
    if (this.moveTimer !== undefined) clearTimeout(this.moveTimer);
    this.moveTimer = setTimeout(() => {
      this.moveTimer = undefined;
      this.syncPosition(false).catch((reason: unknown) => this.onError(reason));
    }, SYNC_DELAY_MS);
  }

  async syncPosition(reset = false): Promise<void> {
    await this.enqueue(async () => {
      const answer = await this.bridge.invoke("sync_window_position", { reset });
      // No layout: the mouse button is still held, so the move is not over yet.
      if (answer === null) this.scheduleSync();
      else this.apply(answer);
    });
  }

  async startDrag(): Promise<void> {
    if (this.state?.settings.lockWindowPosition) return;
    // Answers when the system's move loop has ended; deliberately outside the queue.
    await this.bridge.invoke("start_window_drag", {});
    await this.syncPosition(false);
  }

  apply(layout: NativeLayout): void {
    // Compared as texts, as the position is stored: a reordered but equal position counts as new.
    if (this.state && JSON.stringify(this.state.settings.windowPosition) !== JSON.stringify(layout.windowPosition)) {
      this.state.settings.windowPosition = layout.windowPosition;
      this.onPositionChanged();
    }
    this.current = layout;
    this.applyStyle(layout);
  }

  applyStyle(layout: NativeLayout): void {
    const ratio = window.devicePixelRatio || 1;
    const style = document.documentElement.style;
    style.setProperty("--tank-w", `${layout.tankWidth / ratio}px`);
    style.setProperty("--tank-h", `${layout.tankHeight / ratio}px`);
    style.setProperty("--menu-h", `${layout.menuHeight / ratio}px`);
    style.setProperty("--window-w", `${layout.width / ratio}px`);
  }

  private enqueue(run: () => Promise<void>): Promise<void> {
    // Each entry waits for the one before it, whatever that one's outcome.
    const entry = this.queue.catch(() => undefined).then(run);
    this.queue = entry;
    return entry;
  }
}
