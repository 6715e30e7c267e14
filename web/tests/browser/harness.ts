// Shared by the browser tests: builds the page once per test file into a temporary folder, serves it on the
// loopback interface, and opens it in Debian's Chromium with the fake host installed before any page script.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll } from "vitest";
import { fakeShellInitScript, type FakeShellOptions } from "../../src/save/fakeHostBridge";

const webRoot = fileURLToPath(new URL("../..", import.meta.url));

/** Pages the build makes: the real document and the test-only fixtures beside this file. */
export const pages = {
  index: "index.html",
  renderer: "tests/browser/fixtures/renderer.html",
} as const;

const contentTypes: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
  ".wav": "audio/wav",
  ".json": "application/json",
};

const chromiumArgs = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--enable-unsafe-swiftshader",
];

/** Builds the page and the fixtures with the project's own Vite configuration; returns the output folder. */
export async function buildPage(): Promise<string> {
  const outDir = await mkdtemp(join(tmpdir(), "glimmerdeep-page-"));
  await build({
    root: webRoot,
    logLevel: "error",
    build: {
      outDir,
      emptyOutDir: true,
      rolldownOptions: { input: Object.fromEntries(Object.entries(pages).map(([name, path]) => [name, join(webRoot, path)])) },
    },
  });
  return outDir;
}

/** A static file server for one folder, bound to 127.0.0.1 on a free port. */
export async function serveFolder(dir: string): Promise<{ origin: string; close(): Promise<void> }> {
  const root = resolve(dir);
  const server: Server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
    const file = resolve(root, normalize(`.${path === "/" ? "/index.html" : path}`));
    if (!file.startsWith(root + sep)) return void response.writeHead(403).end();
    try {
      const body = await readFile(file);
      response.writeHead(200, { "content-type": contentTypes[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}

/** Chromium with a fresh profile of its own. */
export async function launchBrowser(): Promise<{ context: BrowserContext; close(): Promise<void> }> {
  const profile = await mkdtemp(join(tmpdir(), "glimmerdeep-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: chromiumArgs,
    viewport: { width: 400, height: 300 },
  });
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

export interface OpenOptions {
  /** How the fake host behaves; the page sees it as the shell's global. */
  fake?: FakeShellOptions;
  viewport?: { width: number; height: number };
}

export interface BrowserHarness {
  /** The build's output folder, for tests that read the built files. */
  readonly outDir: string;
  /** Opens one of the built pages in a new tab; page errors fail the test through `errors`. */
  open(page: keyof typeof pages, options?: OpenOptions): Promise<Page>;
  /** Uncaught errors and console errors of every page opened so far. */
  readonly errors: string[];
}

/**
 * Registers the hooks of one test file: build, serve and launch before its tests, tear all down after them.
 * The returned object is usable from inside the tests.
 */
export function useBrowser(): BrowserHarness {
  let outDir = "";
  let server: Awaited<ReturnType<typeof serveFolder>> | undefined;
  let browser: Awaited<ReturnType<typeof launchBrowser>> | undefined;
  const errors: string[] = [];

  beforeAll(async () => {
    outDir = await buildPage();
    server = await serveFolder(outDir);
    browser = await launchBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
    if (outDir) await rm(outDir, { recursive: true, force: true });
  });

  return {
    get outDir() {
      return outDir;
    },
    errors,
    async open(name, options = {}) {
      if (!browser || !server) throw new Error("the browser harness is not started");
      const page = await browser.context.newPage();
      page.on("pageerror", (error) => errors.push(error.message));
      page.on("console", (message) => {
        if (message.type() === "error") errors.push(message.text());
      });
      if (options.viewport) await page.setViewportSize(options.viewport);
      await page.addInitScript({ content: fakeShellInitScript(options.fake) });
      await page.goto(`${server.origin}/${pages[name]}`);
      return page;
    },
  };
}
