import { describe, expect, it } from "vitest";
import * as z from "zod";
import { failureText, PageError, say, words } from "./index";

describe("words", () => {
  it.each([
    ["freshwater", "pt-BR", "Água doce"],
    ["saltwater", "pt-BR", "Água salgada"],
    ["freshwater", "en", "Freshwater"],
    ["saltwater", "en", "Saltwater"],
    ["brackish", "pt-BR", "Água salgada"],
  ] as const)("names %s in %s %s", (water, language, name) => {
    expect(say(language, words.waterType(water))).toBe(name);
  });

  it("says a word that has no English form in Portuguese in both languages", () => {
    expect([say("pt-BR", words.shop.boughtOnce), say("en", words.shop.boughtOnce)]).toEqual(["Compra única", "Compra única"]);
    expect([say("pt-BR", words.menu.feed), say("en", words.menu.feed)]).toEqual(["Alimentar", "Feed"]);
  });
});

describe("page errors", () => {
  it("carry their code and both texts, the Portuguese one as their message", () => {
    const error = new PageError("speciesNeedsWater", "saltwater");
    expect([error.code, error.message, say("en", error.word)]).toEqual([
      "speciesNeedsWater",
      "Esta espécie precisa de um aquário de água salgada.",
      "This species needs a saltwater aquarium.",
    ]);
    expect(error).toBeInstanceOf(Error);
  });
});

describe("failure text", () => {
  const issues = (count: number) => z.array(z.string()).safeParse(Array.from({ length: count }, () => 0)).error;
  const wrong = "Invalid input: expected string, received number";
  it.each([
    { count: 3, language: "pt-BR", text: `[0]: ${wrong}; [1]: ${wrong}; [2]: ${wrong}` },
    { count: 4, language: "pt-BR", text: `[0]: ${wrong}; [1]: ${wrong}; [2]: ${wrong}; e mais 1 problema` },
    { count: 5, language: "en", text: `[0]: ${wrong}; [1]: ${wrong}; [2]: ${wrong}; and 2 more issues` },
  ] as const)("lists $count schema issues in the notice's language ($language)", ({ count, language, text }) => {
    expect(failureText(issues(count), language)).toBe(text);
  });

  it.each([
    { what: "a rule's refusal in English", failure: new PageError("animalNotAvailable"), text: "This animal is not available yet." },
    { what: "a Portuguese-only refusal in English", failure: new PageError("notEnoughCoins"), text: "Moedas insuficientes." },
    { what: "the host's error text", failure: "Invalid save payload", text: "Invalid save payload" },
    { what: "any other error", failure: new Error("Texture missing ui/feed.png"), text: "Texture missing ui/feed.png" },
  ])("shows $what as it reads", ({ failure, text }) => {
    expect(failureText(failure, "en")).toBe(text);
  });
});
