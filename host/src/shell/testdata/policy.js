import { checks, shell, until } from "/checks.js";

const t = checks();
const violations = [];
document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));

await t.run("scripts and styles", async () => {
  t.check("inline script refused", window.inlineScriptRan !== true);
  const styled = document.getElementById("styled");
  t.check("inline style attribute applies", getComputedStyle(styled).width === "37px", getComputedStyle(styled).width);
  styled.style.height = "9px";
  t.check("style property from a script applies", getComputedStyle(styled).height === "9px");
  t.check("secure context", window.isSecureContext === true && typeof crypto.randomUUID === "function");
});

await t.run("data image", async () => {
  const img = document.getElementById("dataimg");
  if (!img.complete) await new Promise((resolve) => { img.onload = img.onerror = resolve; });
  t.check("data: picture loads", img.naturalWidth === 1, img.naturalWidth);
});

await t.run("own files", async () => {
  const own = await fetch("/policy.js");
  t.check("own file served with its type", own.status === 200 && /javascript/.test(own.headers.get("content-type")),
    own.status + " " + own.headers.get("content-type"));
  for (const path of ["/missing.txt", "/POLICY.js", "/"]) {
    const miss = await fetch(path);
    t.check("miss " + path + " is 404", miss.status === 404, miss.status);
  }
});

await t.run("other origins", async () => {
  for (const url of ["http://127.0.0.1:9/data.json", "http://localhost:1420/"]) {
    try {
      await fetch(url);
      t.check("fetch " + url + " fails", false, "fetched");
    } catch (e) {
      t.check("fetch " + url + " fails", true);
    }
  }
  // The violation is reported as an event of its own, some time after the refused fetch.
  t.check("refused by the connect-src policy", await until(() => violations.includes("connect-src")), violations.join(","));
  const opened = window.open("http://127.0.0.1:9/");
  t.check("no new window", opened === null);
  const here = location.href;
  location.href = "http://127.0.0.1:9/elsewhere";
  // Nothing happens when the navigation is refused: give it the time it would take to leave.
  await new Promise((resolve) => setTimeout(resolve, 500));
  t.check("navigation elsewhere refused", location.href === here, location.href);
});

await t.report();
