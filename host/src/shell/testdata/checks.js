// What every test page shares: the shell's object, a list of findings and the report to the host.
export const shell = window.__GLIMMER_SHELL__;

export function checks() {
  const results = [];
  const check = (name, ok, detail = "") => results.push({ name, ok: Boolean(ok), detail: String(detail) });
  return {
    check,
    // Records whether the promise rejected with exactly `text` (a string, not an Error).
    async rejects(name, promise, text) {
      try {
        const value = await promise;
        check(name, false, "fulfilled with " + JSON.stringify(value));
      } catch (e) {
        check(name, typeof e === "string" && (text === undefined || e === text), "rejected with " + JSON.stringify(String(e)) + " (" + typeof e + ")");
      }
    },
    async run(name, body) {
      try {
        await body();
      } catch (e) {
        check(name, false, "threw " + (typeof e === "string" ? e : e && e.stack ? e.stack : String(e)));
      }
    },
    report() {
      return shell.invoke("report", { results });
    },
  };
}

// Resolves with true once `condition()` holds, polling, or with false after `ms`.
export async function until(condition, ms = 10000) {
  const deadline = Date.now() + ms;
  while (!condition()) {
    if (Date.now() >= deadline) return false;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return true;
}

// Resolves with the first value passed to the returned `hit`, or with `undefined` after `ms`.
export function waiter(ms = 10000) {
  let hit;
  const promise = new Promise((resolve) => {
    hit = resolve;
    setTimeout(() => resolve(undefined), ms);
  });
  return { promise, hit };
}
