// Times the page's commands, back to back, for QUIET + FLOOD + AFTER seconds, and prints per phase how many ran,
// their median, 99th percentile and longest wait, and how many later-start callbacks reached the page. The script
// floods the hand-over socket during the middle phase.
const shell = window.__GLIMMER_SHELL__;
const phases = [["quiet", 3], ["flood", 8], ["after", 3]];

let callbacks = 0;
await shell.listen("second-instance", () => callbacks++);
await shell.invoke("print", { line: "ready" });

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
for (const [name, seconds] of phases) {
  const waits = [];
  const before = callbacks;
  const end = performance.now() + seconds * 1000;
  while (performance.now() < end) {
    const start = performance.now();
    await shell.invoke("echo", { value: 1 });
    waits.push(performance.now() - start);
  }
  waits.sort((a, b) => a - b);
  await shell.invoke("print", {
    line: `${name} ${seconds} s: ${waits.length} commands, median ${quantile(waits, 0.5).toFixed(2)} ms, ` +
      `p99 ${quantile(waits, 0.99).toFixed(2)} ms, longest ${waits[waits.length - 1].toFixed(1)} ms; ` +
      `later-start callbacks ${callbacks - before}`,
  });
}
await shell.invoke("report", { results: [{ name: "flood figures printed", ok: true }] });
