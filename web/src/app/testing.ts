// A controller over the fake host on a fresh document, with a recording renderer and audio, for the tests of
// the controller and its pages.
import { createFakeHostBridge, type FakeHostBridge, type FakeShellOptions } from "../host/fake";
import type { HostBridge } from "../host/bridge";
import type { CommandArgs } from "../host/protocol";
import { createDefaultSave, type SaveState } from "../save/schema";
import { AppController, type TankView } from "./controller";

export const NOW = 1_800_000_000_000;

export interface Rig {
  app: AppController;
  fake: FakeHostBridge["fake"];
  /** Host commands, subscriptions and the renderer's and audio's calls, in the order they happened. */
  log: string[];
  host: HTMLElement;
  panel: HTMLElement;
  notice: HTMLElement;
  /** Host commands sent since the rig was made. */
  commands(): string[];
  writes(): SaveState[];
}

/** Where the fake host puts a SMALL tank at scale 2. */
export const CORNER = { x: 1920 - 8 - 320, y: 1040 - 8 - 160, monitor: "screen" };

/** A player past the tutorial whose tank stands where the host will put it. */
export function returningSave(): SaveState {
  const state = createDefaultSave(NOW);
  state.settings.tutorialStep = 4;
  state.settings.windowPosition = { ...CORNER };
  return state;
}

/**
 * A controller over the fake host on a fresh document; the tank element is 320 x 160 on screen (scale 2). Its
 * wall clock stands at NOW unless the test gives its own.
 */
export function rig(options: { save?: SaveState | null; fake?: FakeShellOptions; now?: () => number } = {}): Rig {
  document.body.innerHTML =
    '<main id="aquarium" tabindex="0"></main><section id="panel" hidden></section><div id="notice" hidden></div>';
  const host = document.getElementById("aquarium")!;
  const panel = document.getElementById("panel")!;
  const notice = document.getElementById("notice")!;
  host.getBoundingClientRect = () => ({ left: 0, top: 0, width: 320, height: 160, right: 320, bottom: 160, x: 0, y: 0 }) as DOMRect;

  const bridge = createFakeHostBridge(options.fake);
  const save = options.save === undefined ? returningSave() : options.save;
  if (!options.fake?.answers?.load_save) bridge.fake.answer("load_save", () => (save ? JSON.stringify(save) : null));
  const log: string[] = [];
  const logged: HostBridge = {
    ...bridge,
    invoke: (name, ...args) => {
      const request = name === "layout" ? (args[0] as CommandArgs<"layout">).request : undefined;
      log.push(request ? `${name} menu=${request.menu}` : name);
      return bridge.invoke(name, ...args);
    },
    listen: (event, handler, onFault) => (log.push(`listen ${event}`), bridge.listen(event, handler, onFault)),
    onWindowMoved: (handler) => (log.push("window moved"), bridge.onWindowMoved(handler)),
    onFocusChanged: (handler) => (log.push("window focus"), bridge.onFocusChanged(handler)),
    onCloseRequested: (handler) => (log.push("window close-requested"), bridge.onCloseRequested(handler)),
  };
  const aquarium: TankView = {
    init: async () => void log.push("aquarium.init"),
    draw: () => void log.push("aquarium.draw"),
    resize: () => void log.push("aquarium.resize"),
    prepareAnimal: async (species) => void log.push(`aquarium.prepareAnimal ${species}`),
    cleanAnimation: 0,
    waterAnimation: 0,
  };
  const audio = { play: (name: string) => void log.push(`play ${name}`), sync: () => void log.push("audio.sync") };
  const app = new AppController(host, panel, notice, { bridge: logged, aquarium, audio, now: options.now ?? (() => NOW) });
  return {
    app,
    fake: bridge.fake,
    log,
    host,
    panel,
    notice,
    commands: () => bridge.fake.calls.map((call) => call.name),
    writes: () =>
      bridge.fake.calls.filter((call) => call.name === "write_save").map((call) => JSON.parse(call.args.json as string) as SaveState),
  };
}

export async function started(options: Parameters<typeof rig>[0] = {}): Promise<Rig> {
  const r = rig(options);
  await r.app.start();
  return r;
}


/** Waits until the action chain is idle, actions queued by actions included. */
export async function settle(app: AppController): Promise<void> {
  let tail: Promise<void>;
  do {
    tail = app.actions;
    await tail;
  } while (tail !== app.actions);
}

/** Clicks the panel's button with exactly this text, then lets the chain run out. */
export async function pressButton(r: Rig, text: string): Promise<void> {
  const button = [...r.panel.querySelectorAll("button")].find((candidate) => candidate.textContent === text);
  if (!button) throw new Error(`no button "${text}" in ${r.panel.textContent}`);
  button.click();
  await settle(r.app);
}

/** Chooses an option of the panel's selector with this label, then lets the chain run out. */
export async function choose(r: Rig, label: string, value: string): Promise<void> {
  const wrapper = [...r.panel.querySelectorAll("label")].find((candidate) => candidate.firstChild?.textContent === label);
  const control = wrapper?.querySelector("select, input");
  if (!control) throw new Error(`no control "${label}"`);
  if (control instanceof HTMLInputElement) control.checked = value === "true";
  else (control as HTMLSelectElement).value = value;
  control.dispatchEvent(new Event("change"));
  await settle(r.app);
}
