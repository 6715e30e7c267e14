#!/usr/bin/env node
// The page's own script time per frame (simulation plus drawing), measured inside the page: the shipped
// page runs in headless Chromium over the fake host with the given save; after a warm-up, the controller's
// running totals of simulation and drawing time (read from the page's window) give the means per frame over
// `seconds` seconds, and every timer callback (the frame loop's ticks among them) is timed with the page's
// monotonic clock for the spread.
//   node tools/bench-program/page-frame-time.mjs <save.json> [seconds]
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer as createHttpServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const [saveFile, secondsText = "10"] = process.argv.slice(2);
if (!saveFile) {
  console.error("usage: page-frame-time.mjs <save.json> [seconds]");
  process.exit(2);
}
const seconds = Number(secondsText);
const webRoot = fileURLToPath(new URL("../../web", import.meta.url));
const fromWeb = (path) => import(pathToFileURL(join(webRoot, "node_modules", path)).href);
const vite = await fromWeb("vite/dist/node/index.js");
const { chromium } = await fromWeb("playwright-core/index.mjs");

const work = await mkdtemp(join(tmpdir(), "glimmerdeep-bench-"));
let server;
let context;
try {
  // The page as it ships, and the fake host the browser tests use.
  const out = join(work, "page");
  await vite.build({ root: webRoot, logLevel: "error", build: { outDir: out, emptyOutDir: true } });
  const dev = await vite.createServer({ root: webRoot, logLevel: "error", appType: "custom", server: { middlewareMode: true, hmr: false } });
  const { fakeShellInitScript } = await dev.ssrLoadModule("/src/host/fake.ts");
  await dev.close();

  // The host's policy with the page: no eval, no inline script.
  const policy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'; " +
    "connect-src 'self'; media-src 'self'; object-src 'none'";
  const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css", ".png": "image/png", ".wav": "audio/wav" };
  server = createHttpServer(async (request, response) => {
    const file = resolve(out, normalize(`.${decodeURIComponent(new URL(request.url, "http://x").pathname)}`));
    if (!file.startsWith(out + sep)) return void response.writeHead(403).end();
    try {
      const body = await readFile(file);
      const headers = { "content-type": types[extname(file)] ?? "application/octet-stream" };
      if (extname(file) === ".html") headers["content-security-policy"] = policy;
      response.writeHead(200, headers).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const origin = `http://127.0.0.1:${server.address().port}`;

  context = await chromium.launchPersistentContext(join(work, "profile"), {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--enable-unsafe-swiftshader"],
    viewport: { width: 1300, height: 800 },
  });
  const page = await context.newPage();
  const save = await readFile(saveFile, "utf8");
  await page.addInitScript(fakeShellInitScript({ answers: { load_save: { value: save }, write_save: { value: null } } }));
  await page.addInitScript(() => {
    const spans = [];
    const original = window.setTimeout.bind(window);
    window.setTimeout = (callback, ms, ...rest) =>
      original(() => {
        const t0 = performance.now();
        try {
          callback(...rest);
        } finally {
          spans.push(performance.now() - t0);
        }
      }, ms);
    Object.defineProperty(window, "__BENCH__", { value: { spans } });
  });
  await page.goto(`${origin}/index.html`);
  await page.waitForTimeout(5000);
  // The controller's own totals of simulation and drawing time, read before and after.
  const readCost = () => page.evaluate(() => window.glimmerdeepFrameCost);
  await page.evaluate(() => (window.__BENCH__.spans.length = 0));
  const first = await readCost();
  await page.waitForTimeout(seconds * 1000);
  const last = await readCost();
  const spans = await page.evaluate(() => window.__BENCH__.spans.slice());
  spans.sort((a, b) => a - b);
  const mean = spans.reduce((sum, v) => sum + v, 0) / Math.max(1, spans.length);
  const at = (q) => spans[Math.min(spans.length - 1, Math.floor(q * spans.length))] ?? 0;
  const frames = Math.max(1, last.frames - first.frames);
  const perFrame = (key) => ((last[key] - first[key]) / frames).toFixed(2);
  console.log(
    `page script per frame: ${(frames / seconds).toFixed(1)} frames/s, simulation ${perFrame("simulationMs")} ms + ` +
      `drawing ${perFrame("drawingMs")} ms (the controller's totals); whole tick mean ${mean.toFixed(2)} ms, ` +
      `median ${at(0.5).toFixed(2)} ms, p95 ${at(0.95).toFixed(2)} ms, max ${at(1).toFixed(2)} ms (Chromium, SwiftShader WebGL)`,
  );
} finally {
  await context?.close();
  server?.close();
  await rm(work, { recursive: true, force: true });
}
