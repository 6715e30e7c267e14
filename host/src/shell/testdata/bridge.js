import { checks, shell, waiter } from "/checks.js";

const t = checks();
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

await t.run("marker", async () => {
  t.check("marker present", shell && shell.inHost === true);
  t.check("marker frozen", Object.isFrozen(shell) && Object.isFrozen(shell.currentWindow));
  let replaced = true;
  try {
    window.__GLIMMER_SHELL__ = null;  // a module is strict: assigning to the read-only global throws
  } catch {
    replaced = false;
  }
  t.check("marker cannot be replaced", !replaced && window.__GLIMMER_SHELL__ === shell);
  t.check("window label", shell.currentWindow.label === "main", shell.currentWindow.label);
  const sources = [shell.invoke, shell.call, shell.listen, window.__GLIMMER_SHELL_DISPATCH__].map(String).join("\n");
  t.check("no key in any function's source", !/[0-9a-f]{32}/.test(sources));
});

await t.run("invoke", async () => {
  const value = await shell.invoke("echo", { value: { a: 1, b: [true, null, "ü"] } });
  t.check("invoke fulfils with the answer", same(value, { a: 1, b: [true, null, "ü"] }), JSON.stringify(value));
  await t.rejects("invoke rejects with the host's text", shell.invoke("fail", { text: "Invalid save payload ü" }),
    "Invalid save payload ü");
  await t.rejects("missing argument text", shell.invoke("echo", {}),
    "invalid args `value` for command `echo`: command echo missing required key value");
  await t.rejects("bytes payload text", shell.invoke("echo", new Uint8Array([1, 2])),
    "invalid args `value` for command `echo`: command echo expected a value for key value but the IPC call used a bytes payload");
  await t.rejects("unknown command", shell.invoke("Echo", { value: 1 }), "Command Echo not found");
});

await t.run("forged requests", async () => {
  const channel = window.webkit.messageHandlers.glimmer;
  const forged = [
    JSON.stringify({ key: "0".repeat(32), kind: "invoke", name: "echo", args: { value: 1 } }),
    JSON.stringify({ kind: "invoke", name: "echo", args: { value: 1 } }),
    { key: "0".repeat(32), kind: "invoke", name: "echo", args: { value: 1 } },
  ];
  for (const [i, message] of forged.entries()) {
    const reply = JSON.parse(await channel.postMessage(message));
    t.check("forged request " + i + " refused", reply.ok === false && /request key/.test(reply.error), JSON.stringify(reply));
  }
  // Three echo calls above were the page's own: the forged ones never reached the handler.
  const calls = await shell.invoke("echo_calls");
  t.check("forged requests reached no handler", calls === 3, "echo calls: " + calls);
});

await t.run("events", async () => {
  const first = waiter();
  const unlisten = await shell.listen("test-event", (payload) => first.hit(payload));
  await shell.invoke("emit", { event: "test-event", payload: { n: 1, s: "ü" } });
  const got = await first.promise;
  t.check("event reaches its listener", same(got, { n: 1, s: "ü" }), JSON.stringify(got));

  let late = 0;
  const counting = await shell.listen("test-event", () => late++);
  window.__GLIMMER_SHELL_DISPATCH__("0".repeat(32), "test-event", {});
  t.check("dispatch without the key is ignored", late === 0, late);
  unlisten();
  counting();
  const sentinel = waiter();
  await shell.listen("sentinel", () => sentinel.hit(true));
  await shell.invoke("emit", { event: "test-event", payload: 2 });
  await shell.invoke("emit", { event: "sentinel", payload: 0 });
  t.check("sentinel arrived", (await sentinel.promise) === true);
  t.check("no event after unlisten", late === 0, late);

  // An event the host sends after an answer reaches the page after that answer, each time.
  const order = [];
  const heard = waiter();
  await shell.listen("after-answer", () => {
    order.push("event");
    if (order.length === 20) heard.hit(true);
  });
  for (let i = 0; i < 10; ++i) await shell.invoke("answer_then_emit", { event: "after-answer" }).then(() => order.push("answer"));
  await heard.promise;
  t.check("events follow the answers before them", order.join() === Array(10).fill("answer,event").join(), order.join());
});

await t.run("refused shell operations", async () => {
  const before = await shell.invoke("window_state");
  const position = await shell.call("window", "outer_position");
  t.check("allowed read answers", same(position, { x: before.x, y: before.y }), JSON.stringify([position, before]));
  await t.rejects("destroy refused", shell.call("window", "destroy"),
    'shell operation window/destroy is not allowed for window "main"');
  await t.rejects("set_position refused", shell.call("window", "set_position", { x: 0, y: 0 }),
    'shell operation window/set_position is not allowed for window "main"');
  const after = await shell.invoke("window_state");
  t.check("window as it was", same(before, after) && after.exists === true, JSON.stringify([before, after]));
});

await t.run("messages the host cannot read", async () => {
  const nested = (levels) => {
    let value = [];
    for (let i = 1; i < levels; i++) value = [value];
    return value;
  };
  const tooDeep = "request refused: the message cannot be read: it nests deeper than 128 levels";
  const before = await shell.invoke("echo_calls");
  // The engine's own JSON writer gives up near 45,000 levels; this is as deep as a page can send.
  await t.rejects("argument nested 30,000 deep refused", shell.invoke("echo", { value: nested(30000) }), tooDeep);
  await t.rejects("event payload nested 30,000 deep refused",
    shell.call("event", "emit", { event: "deep", payload: nested(30000) }), tooDeep);
  let answer;
  try {
    answer = await shell.invoke("echo", { value: "\ud800" });
  } catch (e) {
    answer = e;
  }
  t.check("a lone surrogate is answered with what is wrong",
    typeof answer === "string" && answer.startsWith("request refused: the message cannot be read: ") &&
      answer.includes("surrogate U+D800..U+DBFF"), JSON.stringify(answer));
  t.check("nothing it could not read reached a command", (await shell.invoke("echo_calls")) === before);
  // The message, its arguments and 126 levels of value: the deepest allowed, answered whole.
  const deepest = nested(126);
  t.check("the deepest value allowed comes back", same(await shell.invoke("echo", { value: deepest }), deepest));
  const save = "{\"version\":1,\"n\":\"" + "x".repeat(2000000) + "\"}";
  t.check("a text of 2,000,000 characters comes back", (await shell.invoke("echo", { value: save })) === save);
});

await t.run("messages read whole, with their length", async () => {
  const channel = window.webkit.messageHandlers.glimmer;
  // Straight to the channel: the injected script escapes what these carry raw. Each part before the fault is a
  // message of its own, which a reader that stopped there would judge instead.
  const post = async (text) => JSON.parse(await channel.postMessage(text));
  const prefix = '{"kind":"invoke","name":"echo","args":{"value":1}}';
  const nul = await post(prefix + "\u0000" + '{"x":');
  t.check("a raw NUL is refused as such", nul.ok === false &&
    nul.error === "request refused: the message cannot be read: it holds a NUL character at byte " + prefix.length,
    JSON.stringify(nul));
  const lone = await post('{"kind":"invoke","name":"echo","args":{"value":"\ud800 and more"}}');
  t.check("a raw lone surrogate is refused as such", lone.ok === false &&
    lone.error === "request refused: the message cannot be read: it holds a lone surrogate, which has no UTF-8 form",
    JSON.stringify(lone));

  const max = await shell.invoke("max_message_bytes");
  const tooLarge = "request refused: the message is larger than " + max + " bytes, the most a page may send";
  const before = await shell.invoke("echo_calls");
  await t.rejects("a text beyond the bound is refused before it is sent", shell.invoke("echo", { value: "x".repeat(max) }), tooLarge);
  await t.rejects("so are bytes beyond it", shell.invoke("echo", new Uint8Array(max)), tooLarge);
  const long = await post("x".repeat(max + 1));
  t.check("the host refuses a longer message unread", long.ok === false && long.error === tooLarge, JSON.stringify(long).slice(0, 200));
  // Within the bound in characters, beyond it in bytes: two bytes each as UTF-8.
  const wide = await post("é".repeat(max / 2 + 1));
  t.check("the host refuses a message larger as UTF-8", wide.ok === false && wide.error === tooLarge, JSON.stringify(wide).slice(0, 200));
  t.check("none reached a command", (await shell.invoke("echo_calls")) === before);
});

await t.report();
