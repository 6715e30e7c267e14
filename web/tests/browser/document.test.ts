import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { useBrowser } from "./harness";

const browser = useBrowser();

const box = (selector: string) =>
  `(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
     return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }; })()`;

describe("page document", () => {
  it("names one module script and one style sheet, both served, and holds the three empty containers", async () => {
    const html = await readFile(join(browser.outDir, "index.html"), "utf8");
    const page = await browser.open("index", { fake: { inHost: false } });
    const head = await page.evaluate(() =>
      [...document.head.children].map((element) => ({
        tag: element.tagName.toLowerCase(),
        attributes: Object.fromEntries([...element.attributes].map((a) => [a.name, a.value])),
      })),
    );
    expect(head.map((element) => element.tag)).toEqual(["meta", "meta", "title", "script", "link"]);
    expect(head[0]!.attributes).toEqual({ charset: "UTF-8" });
    expect(head[1]!.attributes).toEqual({ name: "viewport", content: "width=device-width,initial-scale=1" });
    expect(head[3]!.attributes).toEqual({ type: "module", crossorigin: "", src: expect.stringMatching(/^\.\/assets\/[\w-]+-[\w-]{8}\.js$/) });
    expect(head[4]!.attributes).toEqual({ rel: "stylesheet", crossorigin: "", href: expect.stringMatching(/^\.\/assets\/[\w-]+-[\w-]{8}\.css$/) });
    for (const file of [head[3]!.attributes.src!, head[4]!.attributes.href!]) {
      await expect(readFile(join(browser.outDir, file))).resolves.toBeTruthy();
    }
    expect(html.startsWith("<!doctype html>")).toBe(true);
    expect(html).not.toMatch(/<script(?![^>]*\bsrc=)/); // no inline script

    const body = await page.evaluate(() =>
      [...document.body.children].map((element) => ({
        tag: element.tagName.toLowerCase(),
        attributes: Object.fromEntries([...element.attributes].map((a) => [a.name, a.value])),
        // The controller may have filled them by now: what counts is what the document itself holds.
      })),
    );
    expect(body).toEqual([
      { tag: "main", attributes: { id: "aquarium", "aria-label": "Aquário interativo", tabindex: "0" } },
      { tag: "section", attributes: { id: "panel", "aria-label": "Menu do aquário", hidden: "" } },
      { tag: "div", attributes: { id: "notice", role: "status", hidden: "" } },
    ].map((element) => expect.objectContaining({ tag: element.tag, attributes: expect.objectContaining(element.attributes) })));
    expect(html).toMatch(/<main id="aquarium"[^>]*><\/main>\s*<section id="panel"[^>]*><\/section>\s*<div id="notice"[^>]*><\/div>/);
  });

  it("before the first layout puts a 320 x 160 tank at the bottom-right and gives the panel no height", async () => {
    const page = await browser.open("index", { fake: { inHost: false }, viewport: { width: 500, height: 400 } });
    expect(await page.evaluate(box("#aquarium"))).toEqual({ left: 180, top: 240, right: 500, bottom: 400, width: 320, height: 160 });
    const panel = await page.evaluate(() => {
      const root = getComputedStyle(document.documentElement);
      return {
        menuHeight: root.getPropertyValue("--menu-h").trim(),
        windowWidth: root.getPropertyValue("--window-w").trim(),
        height: document.getElementById("panel")!.getBoundingClientRect().height,
      };
    });
    expect(panel).toEqual({ menuHeight: "0px", windowWidth: "320px", height: 0 });
  });

  it("follows the custom properties: panel at the top-right over the tank, page never scrolls", async () => {
    const page = await browser.open("index", { fake: { inHost: false }, viewport: { width: 340, height: 420 } });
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
      return {
        panel: { left: r.left, top: r.top, width: r.width, height: r.height },
        panelScrolls: panel.scrollHeight > panel.clientHeight && getComputedStyle(panel).overflowY === "auto",
        pageScroll: [document.scrollingElement!.scrollHeight, document.scrollingElement!.clientHeight],
      };
    });
    expect(layout.panel).toEqual({ left: 0, top: 0, width: 340, height: 260 });
    expect(layout.panelScrolls).toBe(true);
    expect(layout.pageScroll[0]).toBe(layout.pageScroll[1]);
    expect(await page.evaluate(box("#aquarium"))).toEqual({ left: 20, top: 260, right: 340, bottom: 420, width: 320, height: 160 });
  });

  it("lets a click on the notice through to the tank beneath", async () => {
    const page = await browser.open("index", { fake: { inHost: false }, viewport: { width: 320, height: 160 } });
    const point = await page.evaluate(() => {
      const notice = document.getElementById("notice")!;
      notice.textContent = "Escolha a região superior da água.";
      notice.hidden = false;
      const tank = document.getElementById("aquarium")!;
      (window as unknown as { pressedOn: string[] }).pressedOn = [];
      for (const type of ["pointerdown", "click"]) {
        document.addEventListener(type, (event) => (window as unknown as { pressedOn: string[] }).pressedOn.push(`${type}:${(event.target as HTMLElement).id}`));
      }
      const r = notice.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, shown: r.width > 0 && r.height > 0, right: 320 - r.right, bottom: 160 - r.bottom, tank: tank.id };
    });
    expect(point).toMatchObject({ shown: true, right: 8, bottom: 8 });
    await page.mouse.click(point.x, point.y);
    expect(await page.evaluate(() => (window as unknown as { pressedOn: string[] }).pressedOn)).toEqual(["pointerdown:aquarium", "click:aquarium"]);
  });

  it("keeps the document's own texts Portuguese", async () => {
    const page = await browser.open("index", { fake: { inHost: false } });
    const texts = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      tank: document.getElementById("aquarium")!.getAttribute("aria-label"),
      panel: document.getElementById("panel")!.getAttribute("aria-label"),
    }));
    expect(texts).toEqual({ lang: "pt-BR", title: "Glimmerdeep", tank: "Aquário interativo", panel: "Menu do aquário" });
  });

  it("hides what carries the hidden attribute even where a rule gives it a display, and greys disabled buttons", async () => {
    const page = await browser.open("index", { fake: { inHost: false } });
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
});
