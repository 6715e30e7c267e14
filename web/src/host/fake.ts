// A stand-in for the host, for tests: scripted command answers, every command recorded, and host and window
// events emitted on demand. The same fake serves unit tests (through `createFakeHostBridge`) and browser tests,
// where `fakeShellInitScript` installs it as the shell's global before the page's scripts run.
import { createShellBridge, type GlimmerShell, type HostBridge } from "./bridge";

/** A command's answer: a value, or a thrown text for the host's refusal. May be asynchronous. */
export type FakeCommand = (args: Record<string, unknown>) => unknown;

export interface FakeShellOptions {
  /** False leaves the shell's marker off the page, as in a plain browser. */
  inHost?: boolean;
  /** Fixed answers by command name, serialisable so that a browser test can pass them to the page. */
  answers?: Record<string, { value: unknown } | { error: string }>;
  /** Commands that are recorded but never answered, to hold the page at that step. */
  pending?: string[];
}

export interface FakeShellControl {
  /** The shell's global as the host's injected script would define it; absent outside the host. */
  readonly shell: GlimmerShell | undefined;
  /** Every command the page sent, in order. */
  readonly calls: { name: string; args: Record<string, unknown> }[];
  /** Shell operations the page sent (facility/operation), such as a window close or the refused window destroy. */
  readonly shellCalls: string[];
  /** Replaces the answer of one command. */
  answer(name: string, command: FakeCommand): void;
  /** Sends a host event to its listeners. */
  emit(event: string, payload: unknown): void;
  moveWindow(x: number, y: number): void;
  setFocus(focused: boolean): void;
  /** Runs the close-request handlers, as a close from the window manager does; resolves to whether one of them
   * refused the close. */
  requestClose(): Promise<boolean>;
  /** Number of live subscriptions to a host event or a window event ("window:moved", ...). */
  listenerCount(event: string): number;
}

// Kept free of references to anything outside its own body: browser tests ship its source text to the page.
export function createFakeShell(options: FakeShellOptions = {}): FakeShellControl {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const shellCalls: string[] = [];
  let lastLayout: Record<string, unknown> | null = null;

  // A plausible host: the tank at its pixel scale, 8 pixels in from the bottom-right of a 1920 x 1040 work area.
  const fakeLayout = (request: Record<string, unknown>): Record<string, unknown> => {
    const scale = Number(request.pixelScale);
    const tankWidth = Number(request.width) * scale;
    const tankHeight = Number(request.height) * scale;
    const menuHeight = request.menu === true ? 260 : 0;
    const width = request.menu === true ? Math.max(tankWidth, 340) : tankWidth;
    const stored = request.windowPosition as { x: number; y: number } | null | undefined;
    const tankX = stored ? stored.x : 1920 - 8 - tankWidth;
    const tankY = stored ? stored.y : 1040 - 8 - tankHeight;
    return {
      width,
      height: tankHeight + menuHeight,
      tankWidth,
      tankHeight,
      menuHeight,
      scale,
      workArea: { left: 0, top: 0, right: 1920, bottom: 1040, dpi: 96 },
      windowPosition: { x: tankX, y: tankY, monitor: "screen" },
      left: tankX + tankWidth - width,
      top: tankY - menuHeight,
    };
  };

  const commands = new Map<string, FakeCommand>([
    ["layout", (args) => (lastLayout = fakeLayout(args.request as Record<string, unknown>))],
    ["sync_window_position", () => lastLayout],
    ["load_save", () => null],
    ["write_save", () => null],
    ["start_window_drag", () => null],
    ["set_startup", () => null],
    ["quit", () => null],
  ]);
  for (const name of options.pending ?? []) commands.set(name, () => new Promise(() => {}));
  for (const [name, fixed] of Object.entries(options.answers ?? {})) {
    commands.set(name, () => {
      if ("error" in fixed) throw fixed.error;
      return fixed.value;
    });
  }

  const subscribe = (event: string, handler: (payload: unknown) => void): Promise<() => void> => {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const own = (payload: unknown) => handler(payload);
    set.add(own);
    return Promise.resolve(() => void set.delete(own));
  };
  const dispatch = (event: string, payload: unknown) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
  };
  // The host rejects with its error text, never with an error object.
  const asText = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

  const requestClose = async () => {
    let refused = false;
    const event = { preventDefault: () => void (refused = true) };
    // As in the host: every handler runs, and the window goes only when none of them refused.
    const handlers = [...(listeners.get("window:close-requested") ?? [])] as unknown as ((e: typeof event) => unknown)[];
    await Promise.all(handlers.map((handler) => Promise.resolve().then(() => handler(event))));
    if (!refused) await shell.call("window", "destroy").catch(() => undefined);
    return refused;
  };

  const shell: GlimmerShell = Object.freeze({
    inHost: true as const,
    invoke(name: string, args: Record<string, unknown> = {}) {
      calls.push({ name, args });
      const command = commands.get(name);
      if (!command) return Promise.reject(`unknown command ${name}`);
      return Promise.resolve()
        .then(() => command(args))
        .then(
          (value) => (value === undefined ? null : value),
          (reason) => Promise.reject(asText(reason)),
        );
    },
    call(facility: string, operation: string) {
      shellCalls.push(`${facility}/${operation}`);
      // As the host's permissions: the page may ask for a close, which reaches its own handlers, and nothing else.
      if (`${facility}/${operation}` === "window/close") return requestClose().then(() => null);
      return Promise.reject(`${facility}.${operation} not allowed. Permissions associated with this command: []`);
    },
    listen: subscribe,
    currentWindow: Object.freeze({
      label: "main",
      onMoved: (handler: (position: { x: number; y: number }) => void) =>
        subscribe("window:moved", handler as (payload: unknown) => void),
      onFocusChanged: (handler: (focused: boolean) => void) =>
        subscribe("window:focus", handler as (payload: unknown) => void),
      onCloseRequested: (handler: (event: { preventDefault(): void }) => void | Promise<void>) =>
        subscribe("window:close-requested", handler as (payload: unknown) => void),
    }),
  });

  return {
    shell: options.inHost === false ? undefined : shell,
    calls,
    shellCalls,
    answer: (name, command) => void commands.set(name, command),
    emit: dispatch,
    moveWindow: (x, y) => dispatch("window:moved", { x, y }),
    setFocus: (focused) => dispatch("window:focus", focused),
    requestClose,
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
}

export type FakeHostBridge = HostBridge & { readonly fake: FakeShellControl };

/** A host bridge over a fresh fake shell, for unit tests. */
export function createFakeHostBridge(options: FakeShellOptions = {}): FakeHostBridge {
  const fake = createFakeShell(options);
  return Object.assign(createShellBridge({ __GLIMMER_SHELL__: fake.shell }), { fake });
}

/**
 * Script text that installs the fake as the page's shell global before any page script runs; its controls are
 * at `window.__GLIMMER_FAKE__` for the test to drive through the page.
 */
export function fakeShellInitScript(options: FakeShellOptions = {}): string {
  return `(() => {
    const fake = (${createFakeShell.toString()})(${JSON.stringify(options)});
    Object.defineProperty(window, "__GLIMMER_FAKE__", { value: fake });
    if (fake.shell) Object.defineProperty(window, "__GLIMMER_SHELL__", { value: fake.shell });
  })();`;
}
