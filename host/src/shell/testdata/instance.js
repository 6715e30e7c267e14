import { checks, shell, waiter } from "/checks.js";

const t = checks();

await t.run("second start", async () => {
  const handed = waiter(30000);
  const exited = waiter(30000);
  await shell.listen("second-instance", (payload) => handed.hit(payload));
  await shell.listen("second-exit", (payload) => exited.hit(payload));
  const cwd = await shell.invoke("spawn_second");
  const got = await handed.promise;
  t.check("running instance hears the later start", got !== undefined, JSON.stringify(got));
  if (got) {
    t.check("argument list handed over", got.argv.slice(-2).join("|") === "--marker|with space", JSON.stringify(got.argv));
    t.check("working directory handed over", got.cwd === cwd, got.cwd + " vs " + cwd);
    t.check("callback on the main thread", got.onMainThread === true);
  }
  const exit = await exited.promise;
  t.check("later start ends with exit code 0", exit !== undefined && exit.code === 0, JSON.stringify(exit));
  const state = await shell.invoke("window_state");
  t.check("the running window stays", state.exists === true);
});

await t.report();
