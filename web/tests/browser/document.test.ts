import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { createDefaultSave, serializeSave } from "../../src/save/schema";
import { useBrowser, waitForHostCall } from "./harness";

const browser = useBrowser();

const box = (selector: string) =>
  `(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
     return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }; })()`;

/** Tag and attributes of each child of an element, in order. */
const children = (selector: string) =>
  `[...document.querySelector(${JSON.stringify(selector)}).children].map((element) => ({
     tag: element.tagName.toLowerCase(),
     attributes: Object.fromEntries([...element.attributes].map((a) => [a.name, a.value])),
   }))`;

describe("page document as built", () => {
  it("names one module script and one style sheet that are served, and holds three empty containers", async () => {
    const folder = await browser.builtFolder("index");
    const html = await readFile(join(folder, "index.html"), "utf8");
    const page = await browser.open("index", { scripts: false });
    const head = (await page.evaluate(children("head"))) as { tag: string; attributes: Record<string, string> }[];
    expect(head).toEqual([
      { tag: "meta", attributes: { charset: "UTF-8" } },
      { tag: "meta", attributes: { name: "viewport", content: "width=device-width,initial-scale=1" } },
      { tag: "title", attributes: {} },
      { tag: "script", attributes: { type: "module", crossorigin: "", src: expect.stringMatching(/^\.\/assets\/index-[\w-]{8}\.js$/) } },
      { tag: "link", attributes: { rel: "stylesheet", crossorigin: "", href: expect.stringMatching(/^\.\/assets\/index-[\w-]{8}\.css$/) } },
    ]);
    for (const file of [head[3]!.attributes.src!, head[4]!.attributes.href!]) {
      await expect(readFile(join(folder, file))).resolves.toBeTruthy();
    }
    expect(html.startsWith("<!doctype html>")).toBe(true);
    expect(html).not.toMatch(/<script(?![^>]*\bsrc=)/); // no inline script
    expect(await page.evaluate(children("body"))).toEqual([
      { tag: "main", attributes: { id: "aquarium", "aria-label": "Aquário interativo", tabindex: "0" } },
      { tag: "section", attributes: { id: "panel", "aria-label": "Menu do aquário", hidden: "" } },
      { tag: "div", attributes: { id: "notice", role: "status", hidden: "" } },
    ]);
    expect(await page.evaluate(() => [...document.body.children].map((element) => element.childNodes.length))).toEqual([0, 0, 0]);
  });

  it("before the first layout puts a 320 x 160 tank at the bottom-right and gives the panel no height", async () => {
    // The host never answers the layout: the page waits at that step of its start.
    const page = await browser.open("index", { fake: { pending: ["layout"] }, viewport: { width: 500, height: 400 } });
    await waitForHostCall(page, "layout");
    expect(await page.evaluate(box("#aquarium"))).toEqual({ left: 180, top: 240, right: 500, bottom: 400, width: 320, height: 160 });
    const panel = await page.evaluate(() => ({
      menuHeight: getComputedStyle(document.documentElement).getPropertyValue("--menu-h").trim(),
      height: document.getElementById("panel")!.getBoundingClientRect().height,
      canvas: document.querySelector("#aquarium canvas")?.getBoundingClientRect().width,
    }));
    expect(panel).toEqual({ menuHeight: "0px", height: 0, canvas: 320 });
  });

  it("keeps the document's own texts Portuguese when the player chose English", async () => {
    const seen = [];
    for (const language of ["pt-BR", "en"] as const) {
      const save = createDefaultSave(Date.now());
      save.settings.language = language;
      const page = await browser.open("index", { fake: { answers: { load_save: { value: serializeSave(save) } } } });
      // A new player's tutorial opens once the page runs: its panel speaks the chosen language.
      await page.waitForSelector("#panel:not([hidden])");
      await waitForHostCall(page, "write_save");
      expect(browser.errorsOf(page)).toEqual([]);
      seen.push(
        await page.evaluate(() => ({
          lang: document.documentElement.lang,
          title: document.title,
          tank: document.getElementById("aquarium")!.getAttribute("aria-label"),
          panel: document.getElementById("panel")!.getAttribute("aria-label"),
          panelText: document.getElementById("panel")!.textContent,
        })),
      );
    }
    const [portuguese, english] = seen;
    expect(english!.panelText).not.toBe(portuguese!.panelText);
    for (const texts of seen) {
      expect(texts).toMatchObject({ lang: "pt-BR", title: "Glimmerdeep", tank: "Aquário interativo", panel: "Menu do aquário" });
    }
  });
});

describe("style sheet", () => {
  it("sizes the panel and the tank from the custom properties; a tall panel scrolls, the page never does", async () => {
    const page = await browser.open("index", { scripts: false, viewport: { width: 340, height: 420 } });
    const layout = await page.evaluate(() => {
      const style = document.documentElement.style;
      style.setProperty("--tank-w", "320px");
      style.setProperty("--tank-h", "160px");
      style.setProperty("--menu-h", "260px");
      style.setProperty("--window-w", "340px");
      const panel = document.getElementById("panel")!;
      panel.hidden = false;
      panel.replaceChildren(...Array.from({ length: 60 }, (_, i) => Object.assign(document.createElement("p"), { textContent: `linha ${i}` })));
      const r = panel.getBoundingClientRect();
      const scroller = document.scrollingElement!;
      return {
        panel: { left: r.left, top: r.top, width: r.width, height: r.height },
        panelScrolls: panel.scrollHeight > panel.clientHeight && getComputedStyle(panel).overflowY === "auto",
        pageOverflows: scroller.scrollHeight > scroller.clientHeight || scroller.scrollWidth > scroller.clientWidth,
      };
    });
    expect(layout).toEqual({ panel: { left: 0, top: 0, width: 340, height: 260 }, panelScrolls: true, pageOverflows: false });
    expect(await page.evaluate(box("#aquarium"))).toEqual({ left: 20, top: 260, right: 340, bottom: 420, width: 320, height: 160 });
  });

  it("lets a click on the notice through to the tank beneath", async () => {
    const page = await browser.open("index", { scripts: false, viewport: { width: 320, height: 160 } });
    const notice = await page.evaluate(() => {
      const element = document.getElementById("notice")!;
      element.textContent = "Escolha a região superior da água.";
      element.hidden = false;
      const seen: string[] = [];
      (window as unknown as { seen: string[] }).seen = seen;
      for (const type of ["pointerdown", "click"]) {
        document.addEventListener(type, (event) => seen.push(`${type}:${(event.target as HTMLElement).id}`));
      }
      const r = element.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, width: r.width, right: 320 - r.right, bottom: 160 - r.bottom };
    });
    expect(notice).toMatchObject({ right: 8, bottom: 8 });
    expect(notice.width).toBeGreaterThan(0);
    await page.mouse.click(notice.x, notice.y);
    expect(await page.evaluate(() => (window as unknown as { seen: string[] }).seen)).toEqual(["pointerdown:aquarium", "click:aquarium"]);
  });

  it("hides what carries the hidden attribute even where a rule gives it a display, and greys disabled buttons", async () => {
    const page = await browser.open("index", { scripts: false });
    const looks = await page.evaluate(() => {
      const panel = document.getElementById("panel")!;
      panel.hidden = false;
      const hiddenButton = Object.assign(document.createElement("button"), { hidden: true, textContent: "x" });
      const disabled = Object.assign(document.createElement("button"), { disabled: true, textContent: "y" });
      panel.append(hiddenButton, disabled);
      const style = getComputedStyle(disabled);
      return { hidden: getComputedStyle(hiddenButton).display, opacity: style.opacity, cursor: style.cursor };
    });
    expect(looks).toEqual({ hidden: "none", opacity: "0.5", cursor: "default" });
  });

  it("shows a swim sheet in a shop row at 32 x 24 unscaled: only its first frame", async () => {
    const folder = await browser.builtFolder("index");
    const sheet = (await readdir(join(folder, "assets"))).find((file) => /^swim-[\w-]{8}\.png$/.test(file));
    expect(sheet).toBeDefined();
    const page = await browser.open("index", { scripts: false, viewport: { width: 320, height: 160 } });
    const place = await page.evaluate(async (src) => {
      const row = Object.assign(document.createElement("div"), { className: "shop-row" });
      const image = Object.assign(document.createElement("img"), { src });
      row.append(image);
      document.body.append(row);
      await image.decode();
      const r = image.getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height };
    }, `./assets/${sheet}`);
    expect([place.width, place.height]).toEqual([32, 24]);
    const shot = (await page.screenshot({ clip: place })).toString("base64");
    const [shown, firstFrame] = await page.evaluate(
      async ([png, src]) => {
        const read = async (url: string, width: number) => {
          const image = new Image();
          image.src = url;
          await image.decode();
          const canvas = Object.assign(document.createElement("canvas"), { width, height: 24 });
          const context = canvas.getContext("2d")!;
          context.drawImage(image, 0, 0);
          return Array.from(context.getImageData(0, 0, width, 24).data);
        };
        return [await read(`data:image/png;base64,${png}`, 32), await read(src, 32)];
      },
      [shot, `./assets/${sheet}`] as const,
    );
    // Where the frame is opaque the screen shows exactly its pixel.
    let opaque = 0;
    for (let i = 0; i < firstFrame.length; i += 4) {
      if (firstFrame[i + 3] !== 255) continue;
      opaque++;
      expect(shown.slice(i, i + 3), `pixel ${i / 4}`).toEqual(firstFrame.slice(i, i + 3));
    }
    expect(opaque).toBeGreaterThan(20);
  });
});
