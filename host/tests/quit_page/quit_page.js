// A page for tests of the real program's quit. Like the tank's page it lays the window out once it listens for
// close requests, refuses a close request and saves, then quits; but it sends `quit` only once the test lets it,
// so that a test can act while the program is between the two. On each close request it writes the save
// {"version": 1, "closing": N}, N the close requests heard so far; it quits once the save holds "quit": true.
(async () => {
  const shell = window.__GLIMMER_SHELL__;
  let heard = 0;
  const quitWhenLet = async () => {
    const order = await shell.invoke("load_save", {}).catch(() => null);
    const doc = typeof order === "string" ? JSON.parse(order) : null;
    if (doc && doc.quit === true) shell.invoke("quit", {});
    else setTimeout(quitWhenLet, 50);
  };
  await shell.currentWindow.onCloseRequested(async (event) => {
    event.preventDefault();
    heard += 1;
    await shell.invoke("write_save", { json: JSON.stringify({ version: 1, closing: heard }) });
    if (heard === 1) quitWhenLet();
  });
  await shell.invoke("layout", {
    request: { width: 160, height: 80, pixelScale: 2, menu: false, alwaysOnTop: true },
  });
})();
