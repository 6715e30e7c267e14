// The built page's style sheet in the engine itself: its document's containers and its own sheet join this
// page (the page's script does not run here), and what the engine does with them is checked.
import { checks, shell, waiter } from "/checks.js";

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

// What the engine drew of the element's box: its pixels as [r, g, b] by x and y within the box.
async function drawn(element) {
  // Two frames, so that the last change has been laid out and painted.
  for (let i = 0; i < 2; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
  const box = element.getBoundingClientRect();
  const area = {
    x: Math.round(box.left),
    y: Math.round(box.top),
    width: Math.round(box.width),
    height: Math.round(box.height),
  };
  const picture = waiter();
  const unlisten = await shell.listen("snapshot", picture.hit);
  await shell.invoke("snapshot", area);
  const answer = await picture.promise;
  unlisten();
  if (!answer || answer.error) throw new Error("no snapshot: " + JSON.stringify(answer));
  const bytes = Uint8Array.from(atob(answer.rgb), (c) => c.charCodeAt(0));
  const at = (x, y) => [...bytes.subarray((y * area.width + x) * 3, (y * area.width + x) * 3 + 3)];
  return { width: area.width, height: area.height, bytes, at };
}

const near = (rgb, hex, tolerance) =>
  rgb.every((value, i) => Math.abs(value - ((hex >> (16 - 8 * i)) & 0xff)) <= tolerance);
const hexOf = (rgb) => "#" + rgb.map((value) => value.toString(16).padStart(2, "0")).join("");

await t.run("a list looks like the buttons, its text whole", async () => {
  // A labelled list as the panel's pages make it, at the panel's top, in view.
  const label = document.createElement("label");
  const select = document.createElement("select");
  for (const text of ["Água doce", "Água salgada"]) select.append(new Option(text, text));
  label.append("Tipo de água", select);
  panel.prepend(label);

  const box = await drawn(select);
  const { width: w, height: h } = box;
  const border = 0x476761, background = 0x24424b, text = 0xe2e6d3;
  // Each edge as the buttons have it: the border's line with the list's own fill just inside it (diagonally at a
  // corner: square corners). The engine's theme draws the same line around a grey fill of its own.
  const edges = {
    "top-left corner": [0, 0, 1, 1],
    "top-right corner": [w - 1, 0, -1, 1],
    "bottom-left corner": [0, h - 1, 1, -1],
    "bottom-right corner": [w - 1, h - 1, -1, -1],
    "top side": [w >> 1, 0, 0, 1],
    "left side": [0, h >> 1, 1, 0],
    "right side": [w - 1, h >> 1, -1, 0],
    "bottom side": [w >> 1, h - 1, 0, -1],
  };
  for (const [name, [x, y, dx, dy]] of Object.entries(edges)) {
    const line = box.at(x, y), inside = box.at(x + dx, y + dy);
    t.check("list edge, " + name, near(line, border, 10) && near(inside, background, 10), hexOf(line) + " then " + hexOf(inside));
  }
  // The page's own arrow in the room kept for it at the right: the text's colour on the list's fill, nothing else
  // (the theme's arrow lies on the theme's fill).
  let arrow = 0, neither = 0;
  for (let y = 1; y < h - 1; y++) {
    for (let x = w - 24; x < w - 1; x++) {
      if (near(box.at(x, y), text, 40)) arrow++;
      else if (!near(box.at(x, y), background, 10)) neither++;
    }
  }
  t.check("the closed list shows that it opens", arrow >= 4 && neither === 0, `${arrow} pixels of the arrow, ${neither} of neither it nor the fill`);

  // The accent is the difference between the text with it and without it; a button shows it whole.
  const button = document.createElement("button");
  panel.prepend(button);
  async function accentPixels(element, show) {
    show("Água doce");
    const accented = await drawn(element);
    show("Agua doce");
    const plain = await drawn(element);
    let pixels = 0;
    for (let i = 0; i < plain.bytes.length; i += 3)
      pixels += plain.bytes.subarray(i, i + 3).some((value, k) => value !== accented.bytes[i + k]) ? 1 : 0;
    return pixels;
  }
  const whole = await accentPixels(button, (words) => (button.textContent = words));
  const shown = await accentPixels(select, (words) => (select.options[0].text = words));
  t.check("a button shows the accent", whole > 0, whole);
  t.check("the closed list shows the capital's accent whole", shown >= whole * 0.8, `${shown} of ${whole} pixels`);
  button.remove();
  label.remove();
});

await t.report();
