// A page for tests of the real program: it takes its orders from the save file, which the test
// writes, and reports through the save file, which the test reads. Orders:
//   {"version": 1, "step": N, "commands": [{"name": "...", "args": {...}}, ...]}
// Each step's commands run in order; then the page writes
//   {"version": 1, "done": N, "results": [{"ok": bool, "value": ...}], "events": [...], "drags": [...],
//    "ticks": K, "clock": T, "visibility": "visible" or "hidden"}
// with the host events heard and the drags finished since the last report, the count K of a 50 ms timer
// by the time T of the page's clock (performance.now(), in ms), and whether the page counts itself seen.
// A press of the left button in the window starts a drag (start_window_drag, then sync_window_position),
// as the tank's top rows do.
(() => {
  const shell = window.__GLIMMER_SHELL__;
  const events = [];
  const drags = [];
  let dragging = false;
  let done = -1;
  // Re-armed from its own callback, as the tank's frame loop is: the kind of timer an engine slows
  // down in a page that is out of sight.
  let ticks = 0;
  const tick = () => {
    ticks += 1;
    setTimeout(tick, 50);
  };
  tick();
  for (const name of ["native-layout", "native-position-error"]) {
    shell.listen(name, (payload) => events.push({ event: name, payload }));
  }
  const settle = (promise) => promise.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));

  document.addEventListener("mousedown", async (e) => {
    if (e.button !== 0 || dragging) return;
    dragging = true;
    const drag = await settle(shell.invoke("start_window_drag", {}));
    const sync = await settle(shell.invoke("sync_window_position", { reset: false }));
    drags.push({ drag, sync });
    dragging = false;
  });

  async function poll() {
    const order = await settle(shell.invoke("load_save", {}));
    const doc = order.ok && typeof order.value === "string" ? JSON.parse(order.value) : null;
    if (doc && typeof doc.step === "number" && doc.step > done && Array.isArray(doc.commands)) {
      const results = [];
      for (const c of doc.commands) results.push(await settle(shell.invoke(c.name, c.args || {})));
      done = doc.step;
      const report = {
        version: 1, done, dragging, results, events: events.splice(0), drags: drags.splice(0),
        ticks, clock: performance.now(), visibility: document.visibilityState,
      };
      await settle(shell.invoke("write_save", { json: JSON.stringify(report) }));
    }
    setTimeout(poll, 50);
  }
  poll();
})();
