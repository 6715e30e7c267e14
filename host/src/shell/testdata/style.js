// The built page's style sheet in the engine itself: its document's containers and its own sheet join this
// page (the page's script does not run here), and what the engine does with them is checked.
import { checks } from "/checks.js";

const t = checks();
const page = new DOMParser().parseFromString(await (await fetch("/index.html")).text(), "text/html");
document.body.append(...[...page.body.children].map((child) => document.importNode(child, true)));
const panel = document.getElementById("panel");
panel.hidden = false;
document.documentElement.style.setProperty("--menu-h", "260px");
const words = document.createElement("p");
words.textContent = "Bem-vindo ao seu aquário!";
panel.append(words);

function selected(how) {
  const selection = getSelection();
  selection.removeAllRanges();
  if (how === "all") document.execCommand("selectAll");
  else selection.selectAllChildren(words);
  const text = selection.toString();
  selection.removeAllRanges();
  return text;
}

await t.run("style sheet", async () => {
  // Without the sheet the words can be selected, so an empty selection below comes from the sheet.
  t.check("words selectable before the sheet", selected("words") === words.textContent, selected("words"));
  const sheets = [...page.querySelectorAll('link[rel="stylesheet"]')];
  t.check("the page names its style sheet", sheets.length === 1, sheets.length);
  for (const link of sheets) {
    const own = document.importNode(link, true);
    const loaded = new Promise((resolve) => {
      own.onload = () => resolve(true);
      own.onerror = () => resolve(false);
    });
    document.head.append(own);
    t.check("sheet " + link.getAttribute("href") + " loads", await loaded);
  }
});

await t.run("no text selection", async () => {
  // WebKit reads only the prefixed property; the unprefixed one alone leaves the text selectable.
  const value = getComputedStyle(words).webkitUserSelect;
  t.check("panel text not selectable", value === "none", value);
  t.check("selecting the panel's words selects nothing", selected("words") === "", JSON.stringify(selected("words")));
  t.check("select all selects nothing", selected("all") === "", JSON.stringify(selected("all")));
});

await t.report();
