// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { tankSizes } from "../catalog";
import { createFish } from "../save/schema";
import { choose, pressButton, settle, started, type Rig } from "./testing";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const contentText = (r: Rig) => r.panel.querySelector(".content")?.textContent;
const layouts = (r: Rig) => r.log.filter((entry) => entry.startsWith("layout"));

async function at(page: "menu" | "shop" | "settings" | "lighting" | "tutorial", r?: Rig): Promise<Rig> {
  const rig = r ?? (await started());
  await rig.app.perform(() => rig.app.open(page));
  await settle(rig.app);
  return rig;
}

describe("menu actions", () => {
  it("cleans the glass, plays its sound, saves and closes without showing a page", async () => {
    const r = await at("menu");
    r.app.state.glassCleanliness = 40;
    const writes = r.writes().length;
    await pressButton(r, "Limpar vidro");
    expect(r.app.state.glassCleanliness).toBe(100);
    expect(r.app.aquarium.cleanAnimation).toBe(1.2);
    expect(r.log).toContain("play clean");
    expect(r.writes().length - writes).toBe(1);
    expect([r.app.panelState.page, r.panel.hidden, layouts(r).at(-1)]).toEqual(["", true, "layout menu=false"]);
  });

  it("arms feeding, closes the panel and shows the hint", async () => {
    const r = await at("menu");
    await pressButton(r, "Alimentar");
    await choose(r, "Ração", "bottom_tablet");
    await pressButton(r, "Soltar comida");
    expect([r.app.panelState.feeding, r.app.panelState.foodType, r.app.panelState.page, r.notice.textContent]).toEqual([
      true,
      "bottom_tablet",
      "",
      "Clique perto da superfície para alimentar.",
    ]);
  });
});

describe("shop", () => {
  it("loads a species' sheets, then refuses a full tank and leaves the page as it was", async () => {
    const r = await started();
    const tank = tankSizes.SMALL;
    while (r.app.state.fish.length < tank.maxFish) r.app.state.fish.push(createFish("guppy", 50, 30));
    await at("shop", r);
    const before = contentText(r);
    const coins = r.app.state.coins;
    await pressButton(r, "Guppy · 100 ◇ · ×4");
    expect(r.log).toContain("aquarium.prepareAnimal guppy");
    expect(r.notice.textContent).toBe("Aquário cheio. Compre uma expansão.");
    expect([r.app.state.coins, r.app.state.fish.length, contentText(r)]).toEqual([coins, tank.maxFish, before]);
  });

  it("grows the canvas for a bought tank, saves, and sends the larger layout with the rebuild", async () => {
    const r = await started();
    r.app.panelState.category = "tanks";
    await at("shop", r);
    await pressButton(r, "MEDIUM · 750 ◇");
    const tail = r.log.slice(r.log.indexOf("aquarium.resize"));
    expect(tail.slice(0, 4)).toEqual(["aquarium.resize", "play purchase", "write_save", "layout menu=true"]);
    const request = r.fake.calls.filter((call) => call.name === "layout").at(-1)!.args.request;
    expect(request).toMatchObject({ width: 230, height: 100, menu: true });
    expect(r.writes().at(-1)!.aquariumSize).toBe("MEDIUM");
  });
});

describe("sales", () => {
  it("sells nothing when the panel closed before the confirmation's turn", async () => {
    const r = await at("shop");
    await pressButton(r, "Meus peixes");
    const fish = r.app.state.fish[0]!;
    await pressButton(r, "Vender");
    expect(r.app.panelState.pendingFishSale).toBe(fish.instanceId);
    // The close goes first in the chain; the confirmation then finds no sale page.
    void r.app.perform(() => r.app.close());
    await pressButton(r, "Confirmar venda");
    expect(r.app.state.fish.map((f) => f.instanceId)).toContain(fish.instanceId);
    expect(r.app.panelState.page).toBe("");
  });
});

describe("lighting", () => {
  it.each([
    { what: "an owned light switches without spending", key: "Quente", owned: true, coins: 1000, lighting: "WARM", message: null },
    { what: "an unowned light is bought and switched on", key: "Quente · 80 ◇", owned: false, coins: 1000, lighting: "WARM", message: null },
    { what: "an unaffordable light is refused", key: "Pôr do sol · 120 ◇", owned: false, coins: 50, lighting: "WHITE", message: "Moedas insuficientes." },
  ])("$what", async ({ key, owned, coins, lighting, message }) => {
    const r = await started();
    r.app.state.coins = coins;
    if (owned) r.app.state.ownedItems.push("light:WARM");
    await at("lighting", r);
    const before = contentText(r);
    await pressButton(r, key);
    expect(r.app.state.lighting).toBe(lighting);
    const spent = coins - r.app.state.coins;
    expect(spent).toBe(owned || message ? 0 : 80);
    if (message) expect([r.notice.textContent, contentText(r)]).toEqual([message, before]);
    else expect(contentText(r)).toContain(`${key.split(" ")[0]} ✓`);
  });
});

describe("settings", () => {
  it.each([
    { what: "the host adds the login entry", fails: false, stored: true },
    { what: "the host cannot add the login entry", fails: true, stored: false },
  ])("asks the host before storing run-on-startup: $what", async ({ fails, stored }) => {
    const r = await at("settings");
    if (fails) {
      r.fake.answer("set_startup", () => {
        throw "Acesso negado (os error 13)";
      });
    }
    const commands = r.commands().length;
    await choose(r, "Iniciar com o sistema", "true");
    const sent = r.commands().slice(commands);
    expect(sent).toEqual(fails ? ["set_startup"] : ["set_startup", "write_save", "layout"]);
    expect(r.fake.calls.find((call) => call.name === "set_startup")!.args).toEqual({ enabled: true });
    expect(r.app.state.settings.runOnStartup).toBe(stored);
    if (fails) expect(r.notice.textContent).toBe("Acesso negado (os error 13)");
  });

  it("rebuilds in English after the language changes and sends the new pixel scale", async () => {
    const r = await at("settings");
    await choose(r, "Idioma", "en");
    expect(r.panel.querySelector("label")!.firstChild!.textContent).toBe("Sound");
    await choose(r, "Pixel scale", "3");
    expect(r.fake.calls.filter((call) => call.name === "layout").at(-1)!.args.request).toMatchObject({ pixelScale: 3, menu: true });
    expect(r.writes().at(-1)!.settings).toMatchObject({ language: "en", pixelScale: 3 });
  });

  it("saves and exits through a close request, as a close from the window manager does", async () => {
    const r = await at("settings");
    const commands = r.commands().length;
    await pressButton(r, "Salvar e sair");
    expect(r.fake.shellCalls).toEqual(["window/close"]);
    expect(r.commands().slice(commands)).toEqual(["sync_window_position", "write_save", "quit"]);
    expect(r.app.closing).toBe(true);
  });

  it("sends the tank back to the corner and saves the answered position", async () => {
    const r = await at("settings");
    const commands = r.commands().length;
    await pressButton(r, "Voltar para o canto inferior direito");
    expect(r.commands().slice(commands)).toEqual(["sync_window_position", "write_save"]);
    expect(r.fake.calls.at(-2)!.args).toEqual({ reset: true });
  });
});

describe("tutorial", () => {
  it("ends at step 4 with the panel closed, even when Continue is pressed twice on the last step", async () => {
    const r = await started();
    r.app.state.settings.tutorialStep = 3;
    await at("tutorial", r);
    const button = [...r.panel.querySelectorAll("button")].find((b) => b.textContent === "Continuar")!;
    button.click();
    button.click();
    await settle(r.app);
    expect([r.app.state.settings.tutorialStep, r.app.panelState.page, r.panel.hidden]).toEqual([4, "", true]);
    expect(r.writes().at(-1)!.settings.tutorialStep).toBe(4);
    expect(r.notice.hidden).toBe(true);
  });
});

describe("page frame", () => {
  it.each([
    { page: "menu", menuButton: false },
    { page: "tutorial", menuButton: false },
    { page: "shop", menuButton: true },
    { page: "settings", menuButton: true },
  ] as const)("frames $page with the header, the stats line and the content", async ({ page, menuButton }) => {
    const r = await at(page);
    const [header, stats, content] = [...r.panel.children] as HTMLElement[];
    expect([header!.tagName, header!.querySelector("strong")!.textContent, header!.querySelector("button")!.textContent]).toEqual([
      "HEADER",
      "GLIMMERDEEP",
      "×",
    ]);
    expect([stats!.className, content!.className, r.panel.children.length]).toEqual(["stats", "content", 3]);
    expect(content!.firstElementChild!.textContent === "‹ Menu").toBe(menuButton);
  });

  it("keeps the previous content but shows the panel when the host refuses the layout", async () => {
    const r = await at("menu");
    const before = r.panel.innerHTML;
    r.fake.answer("layout", () => {
      throw "Invalid aquarium geometry";
    });
    await pressButton(r, "Decorar");
    expect([r.app.panelState.page, r.app.editor.active, r.panel.hidden, r.panel.innerHTML]).toEqual(["decor", true, false, before]);
    expect(r.notice.textContent).toBe("Invalid aquarium geometry");
  });
});

describe("water", () => {
  async function water(): Promise<Rig> {
    const r = await at("menu");
    await pressButton(r, "Água");
    return r;
  }

  it("changes the water with its sound and sweep, saves and rebuilds", async () => {
    const r = await water();
    r.app.state.waterQuality = 30;
    const writes = r.writes().length;
    await pressButton(r, "Trocar água");
    expect([r.app.state.waterQuality, r.app.aquarium.waterAnimation, r.writes().length - writes]).toEqual([100, 1.5, 1]);
    expect(r.log.slice(-3)).toEqual(["play waterChange", "write_save", "layout menu=true"]);
    expect(contentText(r)).toContain("Qualidade da água: 100%");
  });

  it("keeps fresh water with freshwater fish and shows why after the rebuild", async () => {
    const r = await water();
    const writes = r.writes().length;
    await choose(r, "Tipo de água", "Água salgada");
    expect([r.app.state.waterType, r.writes().length - writes, r.notice.textContent]).toEqual([
      "freshwater",
      0,
      "Existem animais de água doce neste aquário.",
    ]);
    expect(r.panel.querySelector("select")!.value).toBe("Água doce");
  });

  it.each([
    { what: "the save succeeds", fails: false, kept: "saltwater" },
    { what: "the save fails", fails: true, kept: "freshwater" },
  ])("switches an empty tank to salt water when $what", async ({ fails, kept }) => {
    const r = await water();
    r.app.state.fish = [];
    if (fails) {
      r.fake.answer("write_save", () => {
        throw "Disco cheio (os error 28)";
      });
    }
    await choose(r, "Tipo de água", "Água salgada");
    expect(r.app.state.waterType).toBe(kept);
    expect(r.panel.querySelector("select")!.value).toBe(kept === "saltwater" ? "Água salgada" : "Água doce");
    if (fails) expect(r.notice.textContent).toBe("Disco cheio (os error 28)");
  });

  it("stores a new temperature at once without rebuilding the page", async () => {
    const r = await water();
    const select = [...r.panel.querySelectorAll("select")][1]!;
    await choose(r, "Temperatura °C", "27");
    expect([r.app.state.temperature, r.writes().at(-1)!.temperature]).toEqual([27, 27]);
    expect([...r.panel.querySelectorAll("select")][1]).toBe(select);
  });
});

describe("sale that cannot be saved", () => {
  it("returns the fish, rebuilds the fish list and then shows why", async () => {
    const r = await at("shop");
    await pressButton(r, "Meus peixes");
    const ids = r.app.state.fish.map((fish) => fish.instanceId);
    const coins = r.app.state.coins;
    r.fake.answer("write_save", () => {
      throw "Invalid save payload";
    });
    await pressButton(r, "Vender");
    await pressButton(r, "Confirmar venda");
    expect([r.app.state.fish.map((fish) => fish.instanceId), r.app.state.coins, r.app.panelState.page]).toEqual([ids, coins, "my-fish"]);
    expect(r.panel.querySelectorAll(".fish-sale-row")).toHaveLength(ids.length);
    expect(r.notice.textContent).toBe("Não foi possível salvar a venda. O peixe foi devolvido ao aquário.");
  });
});

describe("decor", () => {
  it("sends the buy button to the plants of the shop", async () => {
    const r = await at("menu");
    await pressButton(r, "Decorar");
    await pressButton(r, "Comprar decoração");
    expect([r.app.panelState.page, r.app.panelState.category, r.app.editor.active]).toEqual(["shop", "plants", false]);
    expect(contentText(r)).toContain("Amazon Sword · 40 ◇ · ×1");
  });
});

describe("new player's tutorial", () => {
  it("walks the four steps and stays finished at the next start", async () => {
    const r = await started({ save: null });
    const texts: string[] = [];
    for (let step = 0; step < 4; step += 1) {
      texts.push(r.panel.querySelector(".content p")!.textContent!);
      await pressButton(r, "Continuar");
    }
    expect(texts[0]).toBe("Bem-vindo ao seu aquário! Ele ficará aqui enquanto você usa o computador.");
    expect(texts[3]).toBe("Loja: peixes felizes geram moedas. Compre peixes, plantas e expansões.");
    expect([r.app.state.settings.tutorialStep, r.app.panelState.page, r.panel.hidden]).toEqual([4, "", true]);
    const next = await started({ save: r.writes().at(-1)! });
    expect(next.app.panelState.page).toBe("");
  });
});
