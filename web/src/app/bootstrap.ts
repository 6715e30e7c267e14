// The page script's entry: one controller over the document's three containers, and a failure panel in place
// of the page when start-up fails.
import { createShellBridge, type HostBridge } from "../host/bridge";
import { makeButton, makeElement } from "../panel/elements";
import { failureText, say, words } from "../text";
import { AppController, type ControllerParts } from "./controller";

/** The window the failure panel asks for: the smallest tank with its menu strip, host defaults for the rest. */
export const FAILURE_LAYOUT = { width: 160, height: 80, pixelScale: 2, menu: true, alwaysOnTop: true } as const;

function required(doc: Document, id: string): HTMLElement {
  const element = doc.getElementById(id);
  if (!element) throw new Error(`Elemento ausente: #${id}`);
  return element;
}

/** Starts the page; resolves once it runs or once the failure panel is up. */
export async function bootstrap(doc: Document = document, parts: Partial<ControllerParts> = {}): Promise<void> {
  const bridge = parts.bridge ?? createShellBridge();
  try {
    const controller = new AppController(required(doc, "aquarium"), required(doc, "panel"), required(doc, "notice"), {
      ...parts,
      bridge,
    });
    await controller.start();
  } catch (failure) {
    await showStartupFailure(failure, bridge, doc);
  }
}

export async function showStartupFailure(
  failure: unknown,
  bridge: HostBridge = createShellBridge(),
  doc: Document = document,
): Promise<void> {
  console.error(failure);
  const panel = doc.getElementById("panel");
  // Portuguese like the rest of the panel: the player's language is in the save that could not be read.
  const message = failureText(failure, "pt-BR");
  const inHost = bridge.inHost();
  if (panel) {
    panel.hidden = false;
    panel.replaceChildren(
      makeElement("p", say("pt-BR", words.startupFailure.cannotOpen(message))),
      makeButton(say("pt-BR", words.startupFailure.close), () => {
        if (inHost) bridge.invoke("quit").catch((reason: unknown) => console.error(reason));
      }),
    );
  }
  doc.documentElement.style.setProperty("--menu-h", "260px");
  if (!inHost) return;
  try {
    await bridge.invoke("layout", { request: { ...FAILURE_LAYOUT } });
  } catch (reason) {
    console.error(reason);
  }
}
