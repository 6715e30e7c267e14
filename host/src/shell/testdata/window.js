import { checks, shell, waiter } from "/checks.js";

const t = checks();

await t.run("moved", async () => {
  const start = await shell.invoke("window_state");
  const target = { x: start.x + 37, y: start.y + 23 };
  const moved = waiter();
  const seen = [];
  await shell.currentWindow.onMoved((position) => {
    seen.push(position);
    if (position.x === target.x && position.y === target.y) moved.hit(position);
  });
  await shell.invoke("move_window", target);
  const got = await moved.promise;
  const now = await shell.invoke("window_state");
  t.check("moved event with the new position", got !== undefined,
    JSON.stringify({ start, target, now, seen }));
});

await t.run("focus", async () => {
  const focused = waiter();
  await shell.currentWindow.onFocusChanged((value) => {
    if (value === true) focused.hit(value);
  });
  await shell.invoke("focus_window");
  t.check("focus event when the window gets the focus", (await focused.promise) === true);
});

await t.run("close requested", async () => {
  const asked = waiter();
  const unlisten = await shell.currentWindow.onCloseRequested(async (event) => {
    await Promise.resolve();
    event.preventDefault();  // also after awaiting
    asked.hit(true);
  });
  await shell.invoke("request_close");
  t.check("close request reaches the page", (await asked.promise) === true);
  const kept = await shell.invoke("window_state");
  t.check("refused close keeps the window", kept.exists === true, JSON.stringify(kept));
  unlisten();

  // Not refused: the bridge asks the shell to destroy the window, which the permissions refuse.
  const again = waiter();
  await shell.currentWindow.onCloseRequested(() => again.hit(true));
  await shell.invoke("request_close");
  t.check("second close request reaches the page", (await again.promise) === true);
  // A destruction would come soon after the request; give it that time, then look.
  await new Promise((resolve) => setTimeout(resolve, 300));
  const still = await shell.invoke("window_state");
  t.check("unrefused close still keeps the window", still.exists === true, JSON.stringify(still));
});

await t.report();
