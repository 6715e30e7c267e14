// The three element factories every panel page is built from. Texts always go in as text content, never as
// markup, so a name or a message can never turn into page structure.
import { resolveAsset } from "../render/assets";

export function makeElement<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  text?: string,
  className?: string,
): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  if (text) element.textContent = text;
  if (className) element.className = className;
  return element;
}

/** A button with an optional icon before its label; a click runs the callback without waiting for it. */
export function makeButton(label: string, onClick: () => unknown, icon?: string): HTMLButtonElement {
  const button = document.createElement("button");
  if (icon) {
    const img = document.createElement("img");
    img.src = resolveAsset(icon);
    img.alt = "";
    button.append(img);
  }
  button.append(label);
  button.addEventListener("click", () => void onClick());
  return button;
}

/** A labelled selector whose options show and carry the same text; a change hands over the chosen text. */
export function makeSelect(
  label: string,
  options: readonly string[],
  value: string,
  onChange: (value: string) => void,
): HTMLLabelElement {
  const wrapper = makeElement("label", label);
  const select = document.createElement("select");
  for (const option of options) {
    const entry = document.createElement("option");
    entry.textContent = option;
    entry.value = option;
    select.append(entry);
  }
  select.value = value;
  select.addEventListener("change", () => onChange(select.value));
  wrapper.append(select);
  return wrapper;
}

/** A `makeSelect` over a list of values shown as their text; a change hands over the chosen value itself. */
export function makeChoiceSelect<T extends string | number>(
  label: string,
  choices: readonly T[],
  value: T,
  onChange: (choice: T) => void,
): HTMLLabelElement {
  return makeSelect(label, choices.map(String), String(value), (text) => {
    const chosen = choices.find((choice) => String(choice) === text);
    if (chosen !== undefined) onChange(chosen);
  });
}
