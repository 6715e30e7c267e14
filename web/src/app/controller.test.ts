// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFakeHostBridge } from "../host/fake";
import { bootstrap } from "./bootstrap";
import { FRAME_COST_PROPERTY, type FrameCost } from "./controller";
import { NOW, pressButton, returningSave, rig, settle, started, type Rig } from "./testing";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("start-up", () => {
  it.each([
    // A new player has no stored position: the one the host answers is saved as well.
    { who: "a new player", save: null, saves: ["write_save", "write_save"], tail: ["audio.sync", "layout menu=true"] },
    { who: "a returning player", save: returningSave(), saves: ["write_save"], tail: ["audio.sync"] },
  ])("runs its steps in order for $who", async ({ save, saves, tail }) => {
    const r = await started({ save });
    expect(r.log).toEqual([
      "listen native-layout",
      "listen native-position-error",
      "window moved",
      "load_save",
      "aquarium.init",
      "layout menu=false",
      ...saves,
      "window focus",
      "window close-requested",
      "aquarium.draw",
      ...tail,
    ]);
    // The first write already holds the caught-up state, stamped with the start time.
    expect(r.writes()[0]!.lastUpdateAt).toBe(NOW);
  });

  it("opens the tutorial for a new player at its first step", async () => {
    const r = await started({ save: null });
    expect(r.app.panelState.page).toBe("tutorial");
    expect(r.panel.hidden).toBe(false);
    expect(r.panel.querySelector(".content p")?.textContent).toBe(
      "Bem-vindo ao seu aquário! Ele ficará aqui enquanto você usa o computador.",
    );
  });

  it("catches up on the hours since the last update before the first save", async () => {
    const save = returningSave();
    save.lastUpdateAt = NOW - 3 * 3_600_000;
    save.glassCleanliness = 100;
    const r = await started({ save });
    expect(r.writes()[0]!.glassCleanliness).toBeLessThan(100);
  });
});

describe("start-up failure", () => {
  const hostText = "Save e backup inválidos; arquivos preservados.";
  // A save damaged in every one of its 2,000 inventory rows: 2,000 schema issues, about 400 kB in full.
  const damaged = returningSave();
  damaged.inventory = Array.from({ length: 2000 }, () => ({ inventoryId: 7, definitionId: "castle", quantity: 1 }) as never);
  const wrongId = "Invalid input: expected string, received number";
  it.each([
    {
      where: "outside the host",
      fake: { inHost: false },
      message: "Abra o Glimmerdeep pelo aplicativo Glimmerdeep. O navegador não oferece a janela nativa ou o save local.",
      sent: [],
      afterClose: [],
    },
    {
      where: "when the host refuses the save",
      fake: { answers: { load_save: { error: hostText } } },
      message: hostText,
      sent: ["load_save", "layout"],
      afterClose: ["load_save", "layout", "quit"],
    },
    {
      where: "when the host's answer does not fit the protocol",
      fake: { answers: { load_save: { value: 42 } } },
      message: "The host's answer to load_save does not fit the protocol: Invalid input: expected string, received number",
      sent: ["load_save", "layout"],
      afterClose: ["load_save", "layout", "quit"],
    },
    {
      where: "with a save that breaks the schema thousands of times",
      fake: { answers: { load_save: { value: JSON.stringify(damaged) } } },
      message: `inventory[0].inventoryId: ${wrongId}; inventory[1].inventoryId: ${wrongId}; inventory[2].inventoryId: ${wrongId}; e mais 1997 problemas`,
      sent: ["load_save", "layout"],
      afterClose: ["load_save", "layout", "quit"],
    },
  ])("shows the failure panel $where", async ({ fake, message, sent, afterClose }) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const r = rig({ fake });
    const bridge = createFakeHostBridge(fake);
    await bootstrap(document, { bridge, aquarium: r.app.aquarium, audio: r.app.audio, now: () => NOW });

    const panel = document.getElementById("panel")!;
    expect(panel.hidden).toBe(false);
    expect([...panel.children].map((child) => [child.tagName, child.textContent])).toEqual([
      ["P", `Não foi possível abrir o aquário: ${message}. Nenhum save foi substituído.`],
      ["BUTTON", "Fechar"],
    ]);
    expect(document.documentElement.style.getPropertyValue("--menu-h")).toBe("260px");
    expect(bridge.fake.calls.map((call) => call.name)).toEqual(sent);
    const layout = bridge.fake.calls.find((call) => call.name === "layout");
    if (layout) {
      expect(layout.args).toEqual({ request: { width: 160, height: 80, pixelScale: 2, menu: true, alwaysOnTop: true } });
    }
    (panel.querySelector("button") as HTMLButtonElement).click();
    expect(bridge.fake.calls.map((call) => call.name)).toEqual(afterClose);
  });
});

describe("frames", () => {
  it.each([
    { what: "a frame on time", dt: 0.033, raw: 0.033 },
    { what: "a 5 s stall", dt: 0.1, raw: 5 },
    { what: "a 10 min stall", dt: 0.1, raw: 600 },
  ])("advances the hourly model by the raw step and stamps the time: $what", async ({ dt, raw }) => {
    const r = await started();
    const ages = r.app.state.fish.map((fish) => fish.age);
    r.app.state.lastUpdateAt = 0;
    r.app.update(dt, raw);
    expect(r.app.state.fish.map((fish, i) => fish.age - ages[i]!)).toEqual(ages.map(() => expect.closeTo(raw / 3600, 12)));
    expect(r.app.state.lastUpdateAt).toBe(NOW);
  });

  it.each([
    { animations: true, elapsed: 0.55, y: 59.5 },
    { animations: false, elapsed: 0.5, y: 60 },
  ])("steps the bubbles only with animations on: $animations", async ({ animations, elapsed, y }) => {
    const r = await started();
    r.app.state.settings.animations = animations;
    r.app.bubbles.elapsed = 0.5;
    const bubble = r.app.bubbles.spawn(8, 60, 0, -10, 5)!;
    r.app.update(0.05, 0.05);
    expect([r.app.bubbles.elapsed, bubble.y, bubble.active]).toEqual([expect.closeTo(elapsed, 12), expect.closeTo(y, 12), true]);
  });

  it.each([
    { steps: [29.9], saves: 0, left: 29.9 },
    { steps: [20, 10], saves: 1, left: 0 },
    { steps: [45], saves: 1, left: 0 },
    { steps: [30, 5], saves: 1, left: 5 },
  ])("saves every 30 s of running time: $steps", async ({ steps, saves, left }) => {
    const r = await started();
    const before = r.writes().length;
    for (const raw of steps) r.app.update(Math.min(raw, 0.1), raw);
    await r.app.actions;
    expect(r.writes().length - before).toBe(saves);
    expect(r.app.timeToSave).toBeCloseTo(left, 9);
  });

  it.each([
    { steps: [2], refreshed: false },
    { steps: [1.5, 0.5], refreshed: false },
    { steps: [2, 0.01], refreshed: true },
  ])("refreshes the stats line once more than 2 s have gathered: $steps", async ({ steps, refreshed }) => {
    const r = await started();
    const line = document.createElement("div");
    line.className = "stats";
    line.textContent = "old";
    r.panel.append(line);
    r.app.state.coins = 1234.9;
    for (const raw of steps) r.app.update(0, raw);
    expect(line.textContent).toBe(refreshed ? r.app.stats() : "old");
  });

  it("adds each frame's simulation and drawing time to the totals the page's window shows", async () => {
    const r = await started();
    const base = { ...r.app.frameCost };
    const clock = vi.spyOn(performance, "now");
    for (const t of [100, 103, 110, 200, 201, 205]) clock.mockReturnValueOnce(t);
    r.app.update(0.03, 0.03);
    r.app.update(0.03, 0.03);
    const shown = (window as unknown as Record<string, unknown>)[FRAME_COST_PROPERTY] as FrameCost;
    expect(shown).toEqual({
      frames: base.frames + 2,
      simulationMs: base.simulationMs + 4,
      drawingMs: base.drawingMs + 11,
    });
    shown.frames = -1;
    expect(r.app.frameCost.frames).toBe(base.frames + 2);
  });

  it("goes on past a frame that throws every time: shown once, the model and the saves keep time", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const r = await started({ now: () => Date.now() });
    const shown = vi.spyOn(r.app, "showError");
    let draws = 0;
    r.app.aquarium.draw = () => {
      draws += 1;
      throw new Error("contexto de desenho perdido");
    };
    const { age } = r.app.state.fish[0]!;
    const stamp = r.app.state.lastUpdateAt;
    const writes = r.writes().length;

    await vi.advanceTimersByTimeAsync(45_000);

    // Frames keep their pace of about 30 a second (the fake timers round each wait down to 33 ms), neither
    // stopping nor spinning.
    expect(draws).toBeGreaterThan(1300);
    expect(draws).toBeLessThan(1400);
    expect(shown.mock.calls).toEqual([[new Error("contexto de desenho perdido")]]);
    expect(logged).toHaveBeenCalledTimes(1);
    // Every frame ran the model before it failed, and its stamp says exactly that much.
    const lived = (r.app.state.lastUpdateAt - stamp) / 1000;
    expect(lived).toBeGreaterThan(44.9);
    expect((r.app.state.fish[0]!.age - age) * 3600).toBeCloseTo(lived, 6);
    // The periodic save still came, with the time and the age of the same step.
    const saved = r.writes().slice(writes);
    expect(saved).toHaveLength(1);
    expect((saved[0]!.fish[0]!.age - age) * 3_600_000).toBeCloseTo(saved[0]!.lastUpdateAt - stamp, 3);
  });

  it("saves the time of the model's last step, not the clock's, while no frame runs", async () => {
    const r = await started({ now: () => Date.now() });
    r.app.loop!.stop();
    const stamp = r.app.state.lastUpdateAt;
    vi.advanceTimersByTime(60_000);
    await r.app.perform(() => r.app.persist());
    expect(r.writes().at(-1)!.lastUpdateAt).toBe(stamp);
  });

  it("writes the stats line in the player's language", async () => {
    const r = await started();
    r.app.state.coins = 1234.9;
    const happiness = r.app.stats().match(/(\d+)% feliz/)?.[1];
    expect(r.app.stats()).toBe(`1234 ◇  ·  ${happiness}% feliz  ·  3/6`);
    r.app.state.settings.language = "en";
    expect(r.app.stats()).toBe(`1234 ◇  ·  ${happiness}% happy  ·  3/6`);
  });
});

describe("close request", () => {
  it("syncs the position, saves and quits", async () => {
    const r = await started();
    const before = r.commands().length;
    expect(await r.fake.requestClose()).toBe(true);
    await r.app.actions;
    expect(r.commands().slice(before)).toEqual(["sync_window_position", "write_save", "quit"]);
    expect(r.app.closing).toBe(true);
    expect(r.app.loop?.running).toBe(false);
    // Once quitting, a further close request is left to the shell, which refuses the window's destruction.
    expect(await r.fake.requestClose()).toBe(false);
    expect(r.fake.shellCalls).toEqual(["window/destroy"]);
  });

  it("keeps running and shows the error when the save fails", async () => {
    const r = await started();
    r.fake.answer("write_save", () => {
      throw "Disco cheio";
    });
    const before = r.commands().length;
    await r.fake.requestClose();
    await r.app.actions;
    expect(r.commands().slice(before)).toEqual(["sync_window_position", "write_save"]);
    expect(r.app.closing).toBe(false);
    expect(r.app.loop?.running).toBe(true);
    expect([r.notice.hidden, r.notice.textContent]).toEqual([false, "Disco cheio"]);
  });
});

describe("presses", () => {
  const press = (r: Rig, button: number, row: number) => {
    const init = { button, clientX: 100, clientY: row * 2, bubbles: true, cancelable: true };
    r.host.dispatchEvent(new MouseEvent("pointerdown", init));
    r.host.dispatchEvent(new MouseEvent("mousedown", init));
  };

  it.each([
    { what: "a left press in row 2.9", button: 0, row: 2.9, locked: false, outcome: "drag" },
    { what: "a left press in row 3", button: 0, row: 3, locked: false, outcome: "click" },
    { what: "a right press in row 0", button: 2, row: 0, locked: false, outcome: "click" },
    { what: "a left press in row 0 with the position locked", button: 0, row: 0, locked: true, outcome: "nothing" },
  ])("$what: $outcome", async ({ button, row, locked, outcome }) => {
    const r = await started();
    r.app.state.settings.lockWindowPosition = locked;
    const before = r.commands().length;
    press(r, button, row);
    await r.app.actions;
    const sent = r.commands().slice(before);
    expect(sent.includes("start_window_drag")).toBe(outcome === "drag");
    expect(r.app.panelState.page).toBe(outcome === "click" ? "menu" : "");
    expect(document.activeElement === r.host).toBe(outcome === "click");
    if (outcome === "nothing") expect(sent).toEqual([]);
  });

  it.each([
    { what: "at 0.35 of the height", y: 28, x: 80, dropped: true, at: 80 },
    { what: "just below 0.35 of the height", y: 28.1, x: 80, dropped: false, at: 0 },
    { what: "near the left wall", y: 10, x: 2, dropped: true, at: 12 },
    { what: "near the right wall", y: 10, x: 159, dropped: true, at: 148 },
  ])("drops food for a press $what", async ({ x, y, dropped, at }) => {
    const r = await started();
    r.app.panelState.feeding = true;
    const writes = r.writes().length;
    await r.app.click({ button: 0, clientX: x * 2, clientY: y * 2 });
    const pellets = r.app.food.items.filter((item) => item.active);
    expect(pellets.length).toBe(dropped ? 6 : 0);
    expect(r.app.panelState.feeding).toBe(!dropped);
    expect(r.writes().length - writes).toBe(dropped ? 1 : 0);
    if (dropped) expect(r.app.food.items[3]!.x).toBe(at);
    else expect([r.notice.hidden, r.notice.textContent]).toEqual([false, "Escolha a região superior da água."]);
  });

  it.each([
    { what: "the water holds too many pellets", message: "Espere os peixes comerem.", jam: "pellets" },
    { what: "the food has run out", message: "Ração esgotada. Compre na loja.", jam: "food" },
  ] as const)("keeps feeding on when $what", async ({ message, jam }) => {
    const r = await started();
    await r.app.perform(() => r.app.open("menu"));
    await pressButton(r, "Alimentar");
    await pressButton(r, "Soltar comida");
    const flakes = r.app.state.inventory.filter((row) => row.definitionId === "food:flakes");
    if (jam === "pellets") for (let i = 0; i < 43; i += 1) r.app.food.spawn(80, 60, 0, 0, 45, "flakes");
    else for (const row of flakes) row.quantity = 0;
    const pellets = () => r.app.food.items.filter((item) => item.active).length;
    const before = pellets();
    const near = { button: 0, clientX: 160, clientY: 20 };
    let logged = r.log.length;
    await r.app.perform(() => r.app.click(near));
    expect([r.notice.hidden, r.notice.textContent, pellets(), r.log.slice(logged)]).toEqual([false, message, before, []]);
    // With the cause gone, the next click still drops food: feeding stayed on.
    if (jam === "pellets") for (const item of r.app.food.items) item.active = false;
    else flakes[0]!.quantity = 1;
    logged = r.log.length;
    await r.app.perform(() => r.app.click(near));
    expect([pellets(), r.log.slice(logged), r.notice.hidden]).toEqual([6, ["play feed", "write_save"], true]);
  });

  describe("on the decor page", () => {
    it.each([
      // Tank pixels (24, 16): clear water for a rock; (150, 70): the rock would stand outside the tank.
      {
        what: "a placing click plays, saves and rebuilds",
        x: 24,
        y: 16,
        pick: true,
        tail: ["play placeDecoration", "write_save", "layout menu=true"],
        placed: true,
        message: null,
      },
      { what: "a selecting click rebuilds", x: 24, y: 16, pick: false, tail: ["layout menu=true"], placed: false, message: null },
      {
        what: "a refused click shows why and does not rebuild",
        x: 150,
        y: 70,
        pick: true,
        tail: [],
        placed: false,
        message: "Posicione o objeto dentro do aquário.",
      },
    ])("$what", async ({ x, y, pick, tail, placed, message }) => {
      const r = await started();
      r.app.state.inventory.push({ inventoryId: "spare-rock", definitionId: "common_rock", quantity: 1 });
      await r.app.perform(() => r.app.open("menu"));
      await pressButton(r, "Decorar");
      if (pick) await pressButton(r, "common rock ×1");
      const content = r.panel.querySelector(".content");
      const logged = r.log.length;
      await r.app.perform(() => r.app.click({ button: 0, clientX: x * 2, clientY: y * 2 }));
      expect(r.log.slice(logged)).toEqual(tail);
      expect(r.app.state.decorations.some((piece) => piece.inventoryId === "spare-rock")).toBe(placed);
      expect(r.panel.querySelector(".content") === content).toBe(tail.length === 0);
      expect([r.notice.hidden, r.notice.textContent]).toEqual(message ? [false, message] : [true, ""]);
    });
  });

  it("Escape ends feeding and closes the panel with a tank-only layout", async () => {
    const r = await started();
    await r.app.perform(() => r.app.open("menu"));
    r.app.panelState.feeding = true;
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    await r.app.actions;
    expect([r.app.panelState.feeding, r.app.panelState.page, r.panel.hidden]).toEqual([false, "", true]);
    expect(r.log.at(-1)).toBe("layout menu=false");
  });
});

describe("window focus", () => {
  it.each([
    { what: "losing the focus closes the panel", focused: false, closed: true, tail: "layout menu=false" },
    { what: "gaining the focus leaves it open", focused: true, closed: false, tail: "layout menu=true" },
  ])("$what", async ({ focused, closed, tail }) => {
    const r = await started();
    await r.app.perform(() => r.app.open("menu"));
    r.fake.setFocus(focused);
    await settle(r.app);
    expect([r.panel.hidden, r.log.at(-1)]).toEqual([closed, tail]);
  });
});

describe("notice", () => {
  it("stays until 6 s after the latest message", async () => {
    const r = await started();
    r.app.showError(new Error("primeira"));
    vi.advanceTimersByTime(4000);
    r.app.showError("segunda");
    vi.advanceTimersByTime(5999);
    expect([r.notice.hidden, r.notice.textContent]).toEqual([false, "segunda"]);
    vi.advanceTimersByTime(1);
    expect(r.notice.hidden).toBe(true);
  });
});
