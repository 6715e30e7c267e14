import * as z from "zod";

/** The languages the page speaks; the save's settings hold one of them. */
export const languages = ["pt-BR", "en"] as const;
export const languageSchema = z.enum(languages);
export type Language = z.infer<typeof languageSchema>;

/**
 * A text of the page in its two languages. One without `en` reads the same in both: either it is the same
 * word in English, or it is one of the texts that the page has in Portuguese only.
 */
export interface Word {
  readonly pt: string;
  readonly en?: string;
}

/** The one place that picks a language: English when the settings say "en", Portuguese otherwise. */
export function say(language: Language, word: Word): string {
  return language === "en" && word.en !== undefined ? word.en : word.pt;
}

/** The word in lower case in both of its languages. */
export function lowerCase(word: Word): Word {
  return word.en === undefined ? { pt: word.pt.toLowerCase() } : { pt: word.pt.toLowerCase(), en: word.en.toLowerCase() };
}
