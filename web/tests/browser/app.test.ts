// The page end to end in Chromium over the fake host: the controller, its pages and the tutorial.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { FakeShellControl } from "../../src/host/fake";
import { createDefaultSave, type SaveState } from "../../src/save/schema";
import { useBrowser } from "./harness";

const browser = useBrowser();
const viewport = { width: 340, height: 420 };

declare global {
  interface Window {
    __GLIMMER_FAKE__: FakeShellControl;
  }
}

type Call = { name: string; args: Record<string, unknown> };

const calls = (page: Page): Promise<Call[]> => page.evaluate(() => JSON.parse(JSON.stringify(window.__GLIMMER_FAKE__.calls)));

async function writes(page: Page): Promise<SaveState[]> {
  return (await calls(page)).filter((call) => call.name === "write_save").map((call) => JSON.parse(call.args.json as string));
}

/** Waits for a save that passes the test and answers it. */
async function savedWhere(page: Page, test: (state: SaveState) => boolean): Promise<SaveState> {
  await expect.poll(async () => (await writes(page)).some(test), { timeout: 10_000 }).toBe(true);
  return (await writes(page)).filter(test).at(-1)!;
}

function returningSave(change: (state: SaveState) => void = () => undefined): string {
  const state = createDefaultSave(Date.now());
  state.settings.tutorialStep = 4;
  change(state);
  return JSON.stringify(state);
}

async function openPage(save: string | null = returningSave()): Promise<Page> {
  const page = await browser.open("index", { viewport, fake: { answers: { load_save: { value: save } } } });
  // The close-request subscription comes after the input handlers: from then on a press is handled.
  await page.waitForFunction(() => window.__GLIMMER_FAKE__.listenerCount("window:close-requested") === 1);
  return page;
}

const panel = (page: Page) => page.locator("#panel");
const button = (page: Page, name: string | RegExp) => panel(page).getByRole("button", { name });

/** A click in open water, well below the drag strip. */
async function clickTank(page: Page): Promise<void> {
  await page.locator("#aquarium").click({ position: { x: 160, y: 100 } });
}

async function openShop(page: Page): Promise<void> {
  await clickTank(page);
  await button(page, "Loja").click();
  await panel(page).getByText("Aquário: Água doce").waitFor();
}

const statsFish = async (page: Page) => (await panel(page).locator(".stats").textContent())?.match(/(\d+)\/\d+$/)?.[1];

describe("the page", () => {
  it("walks a new player through the four tutorial steps, once", async () => {
    const page = await openPage(null);
    const texts = [
      "Bem-vindo ao seu aquário! Ele ficará aqui enquanto você usa o computador.",
      "Alimentar: clique no aquário, escolha Alimentar e depois clique perto da superfície.",
      "Decorar: escolha um item e clique para posicionar. Selecione objetos para mover ou guardar.",
      "Loja: peixes felizes geram moedas. Compre peixes, plantas e expansões.",
    ];
    for (const text of texts) {
      await expect.poll(() => panel(page).locator(".content p").textContent()).toBe(text);
      await expect(button(page, "‹ Menu").count()).resolves.toBe(0);
      await button(page, "Continuar").click();
    }
    await panel(page).waitFor({ state: "hidden" });
    const done = await savedWhere(page, (state) => state.settings.tutorialStep === 4);

    // The tutorial would show the panel in the same turn as the close-request subscription.
    const again = await openPage(JSON.stringify(done));
    expect(await panel(again).isHidden()).toBe(true);
    // Chromium's own request for a site icon is the one resource the page does not have.
    expect(browser.errors.filter((error) => !error.startsWith("Failed to load resource"))).toEqual([]);
  });

  it("asks the host for the layout with the menu strip when the menu opens", async () => {
    const page = await openPage();
    await clickTank(page);
    await panel(page).locator(".menu-grid").waitFor();
    const layouts = (await calls(page)).filter((call) => call.name === "layout");
    expect(layouts.at(-1)!.args.request).toMatchObject({ width: 160, height: 80, pixelScale: 2, menu: true, alwaysOnTop: true });
    expect(await panel(page).locator(".menu-grid button").allTextContents()).toEqual([
      "Alimentar",
      "Limpar vidro",
      "Água",
      "Iluminação",
      "Decorar",
      "Loja",
      "Configurações",
    ]);
    const size = await page.evaluate(() => getComputedStyle(document.getElementById("panel")!).height);
    expect(size).toBe("260px");
  });

  it("spends a fish's price and puts the fish in the tank", async () => {
    const page = await openPage();
    await openShop(page);
    await button(page, /^Guppy · 100 ◇ · ×1$/).click();
    const saved = await savedWhere(page, (state) => state.fish.length === 4);
    expect(saved.fish.filter((fish) => fish.definitionId === "guppy")).toHaveLength(2);
    // The fish earn a little while the test runs; the price is what went.
    expect(saved.coins).toBeGreaterThan(899.99);
    expect(saved.coins).toBeLessThan(901);
    await button(page, /^Guppy · 100 ◇ · ×2$/).waitFor();
    expect(await statsFish(page)).toBe("4");
  });

  it("asks before selling a fish, and sells it on confirmation", async () => {
    const page = await openPage();
    await openShop(page);
    await button(page, "Meus peixes").click();
    await button(page, "Vender").first().click();
    await panel(page).getByText(/^Vender Neon Tetra por \d+ moedas\?$/).waitFor();
    expect((await writes(page)).every((state) => state.fish.length === 3)).toBe(true);
    await button(page, "Confirmar venda").click();
    await savedWhere(page, (state) => state.fish.length === 2);
    await expect.poll(() => panel(page).locator(".fish-sale-row").count()).toBe(2);
  });

  it("leaves the tank as it was when the sale cannot be saved", async () => {
    const page = await openPage();
    await openShop(page);
    await button(page, "Meus peixes").click();
    const coinsBefore = (await panel(page).locator(".stats").textContent())!.split(" ")[0];
    await button(page, "Vender").first().click();
    await page.evaluate(() =>
      window.__GLIMMER_FAKE__.answer("write_save", () => {
        throw "Disco cheio";
      }),
    );
    await button(page, "Confirmar venda").click();
    await expect
      .poll(() => page.locator("#notice").textContent())
      .toBe("Não foi possível salvar a venda. O peixe foi devolvido ao aquário.");
    await panel(page).getByRole("heading", { name: "Meus peixes" }).waitFor();
    expect(await panel(page).locator(".fish-sale-row").count()).toBe(3);
    expect(await statsFish(page)).toBe("3");
    expect((await panel(page).locator(".stats").textContent())!.split(" ")[0]).toBe(coinsBefore);
  });

  it("switches the panel to English and leaves the document's own texts Portuguese", async () => {
    const page = await openPage();
    await clickTank(page);
    await button(page, "Configurações").click();
    await panel(page).locator("label", { hasText: "Idioma" }).locator("select").selectOption("en");
    await button(page, "Save and exit").waitFor();
    expect(await panel(page).locator("label").allTextContents()).toEqual(
      expect.arrayContaining(["Sound", "Music", "Animations", "Run on startup", "Lock position", "Always on top"]),
    );
    expect(await panel(page).locator(".stats").textContent()).toMatch(/% happy {2}·/);
    const documentTexts = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      tank: document.getElementById("aquarium")!.getAttribute("aria-label"),
      panel: document.getElementById("panel")!.getAttribute("aria-label"),
    }));
    expect(documentTexts).toEqual({ lang: "pt-BR", title: "Glimmerdeep", tank: "Aquário interativo", panel: "Menu do aquário" });
    await savedWhere(page, (state) => state.settings.language === "en");
  });

  it("keeps its frames going past drawings that fail, and says why in the notice", async () => {
    const page = await openPage();
    // Counts only the frames that got as far as the end of their drawing.
    const frames = () =>
      page.evaluate(() => (window as unknown as { glimmerdeepFrameCost: { frames: number } }).glimmerdeepFrameCost.frames);
    await expect.poll(frames).toBeGreaterThan(0);
    // The graphics context refuses every draw call, as a lost context would.
    await page.evaluate(() => {
      const gl = WebGL2RenderingContext.prototype as unknown as Record<string, unknown>;
      const calls = ["drawElements", "drawArrays", "drawElementsInstanced", "drawArraysInstanced"];
      const kept = Object.fromEntries(calls.map((name) => [name, gl[name]]));
      for (const name of calls) {
        gl[name] = () => {
          throw new Error("Falha ao desenhar");
        };
      }
      (window as unknown as { restoreDrawing: () => void }).restoreDrawing = () => Object.assign(gl, kept);
    });
    await expect.poll(() => page.locator("#notice").textContent()).toBe("Falha ao desenhar");
    const failed = await frames();
    await page.evaluate(() => (window as unknown as { restoreDrawing: () => void }).restoreDrawing());
    await expect.poll(frames).toBeGreaterThan(failed);
  });

  it("keeps fresh water with freshwater fish in the tank and says why after the rebuild", async () => {
    const page = await openPage(returningSave((state) => (state.temperature = 25.5)));
    await clickTank(page);
    await button(page, "Água").click();
    const selects = panel(page).locator("select");
    // A temperature that no option carries shows no choice.
    expect(await selects.nth(1).evaluate((select: HTMLSelectElement) => select.selectedIndex)).toBe(-1);
    await selects.nth(0).selectOption("Água salgada");
    await expect.poll(() => page.locator("#notice").textContent()).toBe("Existem animais de água doce neste aquário.");
    expect(await panel(page).locator("select").nth(0).inputValue()).toBe("Água doce");
    expect((await writes(page)).every((state) => state.waterType === "freshwater")).toBe(true);
  });
});
