// A page for tests of the real program's quit. Like the tank's page it lays the window out once it listens for
// close requests, refuses a close request to quit on it, saves, and quits only once that save has succeeded,
// running on when it fails; but it comes to its quitting save only once the test lets it, so that a test can act
// while the program quits, for as long as it likes, and can make that save fail. On each close request it writes
// the save {"version": 1, "closing": N}, N the close requests heard so far; once the save holds "quit": true, it
// saves {"version": 1, "quitting": true} and then quits. After a failed save, the next close request starts its
// quit again.
(async () => {
  const shell = window.__GLIMMER_SHELL__;
  let heard = 0;
  let quitting = false;
  const quitWhenLet = async () => {
    const order = await shell.invoke("load_save", {}).catch(() => null);
    const doc = typeof order === "string" ? JSON.parse(order) : null;
    if (!doc || doc.quit !== true) {
      setTimeout(quitWhenLet, 50);
      return;
    }
    const json = JSON.stringify({ version: 1, quitting: true });
    const saved = await shell.invoke("write_save", { json }).then(() => true, () => false);
    if (saved) shell.invoke("quit", {});
    else quitting = false;
  };
  await shell.currentWindow.onCloseRequested(async (event) => {
    event.preventDefault();
    heard += 1;
    await shell.invoke("write_save", { json: JSON.stringify({ version: 1, closing: heard }) });
    if (!quitting) {
      quitting = true;
      quitWhenLet();
    }
  });
  await shell.invoke("layout", {
    request: { width: 160, height: 80, pixelScale: 2, menu: false, alwaysOnTop: true },
  });
})();
