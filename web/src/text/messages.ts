// What the page's rules report when they refuse, by code. A rule throws a `PageError` with its code; whoever
// shows it (the controller's notice, the start-up failure panel) says it in the page's language. Most of these
// the system has in Portuguese only, and shows them in Portuguese whatever the language; only some of the
// species and water rules have an English form.
import * as z from "zod";
import { lowerCase, say, type Language, type Word } from "./language";
import { words } from "./words";

function waterName(type: string): Word {
  return lowerCase(words.waterType(type));
}

export const messages = {
  // The shop and its economy.
  invalidPurchasePrice: { pt: "Preço de compra inválido." },
  animalNotAvailable: { pt: "Este animal ainda não está disponível.", en: "This animal is not available yet." },
  speciesNeedsWater: (type: string): Word => ({
    pt: `Esta espécie precisa de um aquário de ${waterName(type).pt}.`,
    en: `This species needs a ${waterName(type).en} aquarium.`,
  }),
  requiresTank: (size: string): Word => ({ pt: `Requer aquário ${size}.`, en: `Requires tank ${size}.` }),
  unknownSpecies: { pt: "Espécie desconhecida." },
  invalidWaterType: { pt: "Tipo de água inválido." },
  animalsOfOtherWater: (type: string): Word => ({
    pt: `Existem animais de ${waterName(type).pt} neste aquário.`,
    en: `There are ${waterName(type).en} animals in this aquarium.`,
  }),
  fishNotFound: { pt: "Peixe não encontrado ou identificador inválido." },
  invalidBalance: { pt: "Saldo inválido." },
  saleNotSaved: { pt: "Não foi possível salvar a venda. O peixe foi devolvido ao aquário." },
  unknownItem: { pt: "Item desconhecido." },
  notEnoughCoins: { pt: "Moedas insuficientes." },
  tankFull: { pt: "Aquário cheio. Compre uma expansão." },
  expansionsInOrder: { pt: "Compre as expansões em ordem." },
  lightingOwned: { pt: "Você já possui esta iluminação." },
  inventoryFull: { pt: "Inventário cheio." },
  ownedItemsFull: { pt: "Limite de itens comprados atingido." },

  // Feeding and the fish.
  waitForFish: { pt: "Espere os peixes comerem." },
  foodRunOut: { pt: "Ração esgotada. Compre na loja." },
  fishNotInTank: { pt: "Peixe não encontrado no aquário." },

  // Placing decorations.
  notInInventory: { pt: "Item não encontrado no inventário." },
  notADecoration: { pt: "Este item não é uma decoração." },
  decorationNotFound: { pt: "Decoração não encontrada." },
  alreadyPlaced: { pt: "Item já posicionado." },
  decorationLimit: { pt: "Limite de decorações atingido." },
  outsideTank: { pt: "Posicione o objeto dentro do aquário." },
  solidInTheWay: { pt: "Já existe um objeto sólido nesta posição." },

  // Reading a stored save; shown on the start-up failure panel.
  saveInvalid: { pt: "Save inválido." },
  saveUnknownObjects: { pt: "Save contém objetos inválidos." },
  saveOverCapacity: { pt: "Save excede a capacidade." },
  saveRepeatedIds: { pt: "IDs duplicados no save." },
  saveInventoryMismatch: { pt: "Inventário inconsistente." },

  // The page opened outside the host.
  outsideHost: {
    pt: "Abra o Glimmerdeep pelo aplicativo Glimmerdeep. O navegador não oferece a janela nativa ou o save local.",
  },
} as const satisfies Record<string, Word | ((...args: never[]) => Word)>;

export type MessageCode = keyof typeof messages;
type MessageArgs<C extends MessageCode> = (typeof messages)[C] extends (...args: infer A) => Word ? A : [];

/** A refusal of one of the page's rules. Its message is the Portuguese text; `word` holds both languages. */
export class PageError<C extends MessageCode = MessageCode> extends Error {
  readonly code: C;
  readonly word: Word;

  constructor(code: C, ...args: MessageArgs<C>) {
    const entry = messages[code] as Word | ((...args: MessageArgs<C>) => Word);
    const word = typeof entry === "function" ? entry(...args) : entry;
    super(word.pt);
    this.name = "PageError";
    this.code = code;
    this.word = word;
  }

  /** The same refusal, with the failure that led to it attached. */
  causedBy(cause: unknown): this {
    this.cause = cause;
    return this;
  }
}

/** Issues of a broken schema that a message lists; a damaged save can break it thousands of times over. */
export const LISTED_ISSUES = 3;

/**
 * A failure as the player reads it, in the page's language: a rule's refusal in that language, a broken
 * schema's first few issues, and any other error's message or any other value as it is (the host's texts).
 */
export function failureText(failure: unknown, language: Language): string {
  if (failure instanceof PageError) return say(language, failure.word);
  if (!(failure instanceof z.ZodError)) return failure instanceof Error ? failure.message : String(failure);
  const listed = failure.issues
    .slice(0, LISTED_ISSUES)
    .map((issue) => (issue.path.length > 0 ? `${z.core.toDotPath(issue.path)}: ${issue.message}` : issue.message));
  const rest = failure.issues.length - listed.length;
  if (rest > 0) listed.push(say(language, words.moreIssues(rest)));
  return listed.join("; ");
}
