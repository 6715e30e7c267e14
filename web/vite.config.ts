import { defineConfig } from "vite";

// The built page is embedded into the host, so every asset stays a file of its own (no inlining)
// and the output folder holds exactly what the host serves.
export default defineConfig({
  root: ".",
  base: "./",
  publicDir: false,
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: "es2022",
  },
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
});
