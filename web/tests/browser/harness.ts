// Shared by the browser tests: builds the page (and the test-only fixture pages) into a temporary folder,
// serves it on the loopback interface, and opens it in Debian's Chromium with the fake host installed before
// any page script runs.
//
//   const browser = useBrowser();                      // at the top of a test file: registers its hooks
//   const page = await browser.open("index", { fake: { answers: { load_save: { value: null } } } });
//   const calls = await hostCalls(page);                // what the page asked of the host
//   await page.evaluate(() => (window as unknown as FakeWindow).__GLIMMER_FAKE__.emit("native-layout", layout));
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll } from "vitest";
import { fakeShellInitScript, type FakeShellControl, type FakeShellOptions } from "../../src/host/fake";

const webRoot = fileURLToPath(new URL("../..", import.meta.url));

/**
 * The pages a test can open. The real page is built on its own, exactly as it ships; the fixtures are built
 * together in a folder of their own so that they cannot change the real page's chunks or its document.
 */
export const pages = {
  index: { build: "page", input: "index.html" },
  renderer: { build: "fixtures", input: "tests/browser/fixtures/renderer.html" },
} as const;

export type PageName = keyof typeof pages;
type BuildName = (typeof pages)[PageName]["build"];

/** The page's global with the fake's controls, for use inside `page.evaluate`. */
export type FakeWindow = Window & { __GLIMMER_FAKE__: FakeShellControl };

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

/** Builds the given entries with the project's own Vite configuration into outDir. */
export async function buildEntries(outDir: string, inputs: readonly string[]): Promise<void> {
  await build({
    root: webRoot,
    logLevel: "error",
    build: {
      outDir,
      emptyOutDir: true,
      rolldownOptions: { input: inputs.map((input) => join(webRoot, input)) },
    },
  });
}

/**
 * The content security policy the host sends with the page (less the shell's own schemes, which do not exist
 * here), so that the tests run the page under the same rules: no eval, no inline script.
 */
export const pagePolicy =
  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'; " +
  "connect-src 'self'; media-src 'self' blob:; object-src 'none'";

/** A static file server for one folder, bound to 127.0.0.1 on a free port; pages go out under `pagePolicy`. */
export async function serveFolder(dir: string): Promise<{ origin: string; close(): Promise<void> }> {
  const root = resolve(dir);
  const server: Server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
    const file = resolve(root, normalize(`.${path}`));
    if (!file.startsWith(root + sep)) return void response.writeHead(403).end();
    try {
      const body = await readFile(file);
      const type = contentTypes[extname(file)] ?? "application/octet-stream";
      const policy = extname(file) === ".html" ? { "content-security-policy": pagePolicy } : {};
      response.writeHead(200, { "content-type": type, ...policy }).end(body);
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
  /** False serves the document and its style sheet but no script: the document on its own. */
  scripts?: boolean;
}

export interface BrowserHarness {
  /** Builds (once per test file) the folder that holds a page; for tests that read the built files. */
  builtFolder(page: PageName): Promise<string>;
  /** Opens one of the pages in a new tab, the fake host installed first. */
  open(page: PageName, options?: OpenOptions): Promise<Page>;
  /** Uncaught errors and console errors of one opened page so far, in order (its missing icon aside). */
  errorsOf(page: Page): string[];
  /** The same, of every page opened so far. */
  readonly errors: string[];
}

/**
 * Registers the hooks of one test file: serve and launch before its tests, tear all down after them. Each
 * page is built the first time it is asked for.
 */
export function useBrowser(): BrowserHarness {
  let root = "";
  let server: Awaited<ReturnType<typeof serveFolder>> | undefined;
  let browser: Awaited<ReturnType<typeof launchBrowser>> | undefined;
  const builds = new Map<BuildName, Promise<string>>();
  const errors: string[] = [];
  const errorsByPage = new WeakMap<Page, string[]>();

  beforeAll(async () => {
    root = await mkdtemp(join(tmpdir(), "glimmerdeep-page-"));
    server = await serveFolder(root);
    browser = await launchBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
    if (root) await rm(root, { recursive: true, force: true });
  });

  const builtFolder = (name: PageName): Promise<string> => {
    const kind = pages[name].build;
    let done = builds.get(kind);
    if (!done) {
      const inputs = Object.values(pages).filter((page) => page.build === kind).map((page) => page.input);
      const outDir = join(root, kind);
      done = buildEntries(outDir, inputs).then(() => outDir);
      builds.set(kind, done);
    }
    return done;
  };

  return {
    builtFolder,
    errors,
    errorsOf: (page) => errorsByPage.get(page) ?? [],
    async open(name, options = {}) {
      if (!browser || !server) throw new Error("the browser harness is not started");
      await builtFolder(name);
      const page = await browser.context.newPage();
      const seen: string[] = [];
      errorsByPage.set(page, seen);
      const record = (text: string) => (seen.push(text), errors.push(text));
      page.on("pageerror", (error) => record(error.message));
      page.on("console", (message) => {
        // The browser asks for a site icon that the page does not have.
        if (message.type() === "error" && !message.location().url.endsWith("/favicon.ico")) record(message.text());
      });
      if (options.scripts === false) await page.route("**/*.js", (route) => route.abort());
      if (options.viewport) await page.setViewportSize(options.viewport);
      await page.addInitScript({ content: fakeShellInitScript(options.fake) });
      await page.goto(`${server.origin}/${pages[name].build}/${pages[name].input}`);
      return page;
    },
  };
}

/** The host commands the page has sent so far, in order. */
export function hostCalls(page: Page): Promise<{ name: string; args: Record<string, unknown> }[]> {
  return page.evaluate(() => (window as unknown as FakeWindow).__GLIMMER_FAKE__.calls);
}

/** Waits until the page has sent the host command `name` (the `count`-th time). */
export async function waitForHostCall(page: Page, name: string, count = 1): Promise<void> {
  await page.waitForFunction(
    ([n, c]) => (window as unknown as FakeWindow).__GLIMMER_FAKE__.calls.filter((call) => call.name === n).length >= c,
    [name, count] as const,
  );
}
