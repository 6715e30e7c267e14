// The page's own words: the panel, the notice's hints and the start-up failure panel, each in Portuguese and
// English. Catalogue names are not here: they are shown alike in both languages and live with their entries.
import type { Word } from "./language";

/** A water type's name; anything but "freshwater" reads as salt water. */
function waterType(type: string): Word {
  return type === "freshwater" ? { pt: "Água doce", en: "Freshwater" } : { pt: "Água salgada", en: "Saltwater" };
}

export const words = {
  waterType,

  /** The menu's entries, by the page (or, for "clean", the action) that each one opens. */
  menu: {
    feed: { pt: "Alimentar", en: "Feed" },
    clean: { pt: "Limpar vidro", en: "Clean glass" },
    water: { pt: "Água", en: "Water" },
    lighting: { pt: "Iluminação", en: "Lighting" },
    decor: { pt: "Decorar", en: "Decorate" },
    shop: { pt: "Loja", en: "Shop" },
    settings: { pt: "Configurações", en: "Settings" },
  },

  /** The frame around every page and its stats line. */
  frame: {
    backToMenu: { pt: "‹ Menu" },
    happy: { pt: "feliz", en: "happy" },
  },

  feed: {
    hint: {
      pt: "Escolha a ração e clique perto da superfície. A ração básica alimenta todas as espécies.",
      en: "Choose food, then click near the surface. Basic flakes feed every species.",
    },
    food: { pt: "Ração", en: "Food" },
    placeFood: { pt: "Soltar comida", en: "Place food" },
    clickNearSurface: { pt: "Clique perto da superfície para alimentar.", en: "Click near the surface to feed." },
    chooseUpperWater: { pt: "Escolha a região superior da água.", en: "Choose the upper water area." },
  },

  shop: {
    myFish: { pt: "Meus peixes", en: "My fish" },
    category: { pt: "Categoria", en: "Category" },
    tankWater: (type: string): Word => ({ pt: `Aquário: ${waterType(type).pt}`, en: `Tank: ${waterType(type).en}` }),
    nothingListed: {
      pt: "Nenhum animal disponível nesta categoria por enquanto.",
      en: "No animals available in this category yet.",
    },
    /** The categories of the shop's selector. */
    categories: {
      fish: { pt: "Todos os animais", en: "All animals" },
      freshwater: { pt: "Água Doce", en: "Freshwater" },
      saltwater: { pt: "Água Salgada", en: "Saltwater" },
      other_animals: { pt: "Outros Animais", en: "Other animals" },
      plants: { pt: "Plantas", en: "Plants" },
      natural: { pt: "Pedras", en: "Rocks" },
      objects: { pt: "Decorações", en: "Decorations" },
      lighting: { pt: "Iluminação", en: "Lighting" },
      tanks: { pt: "Aquários", en: "Tanks" },
      food: { pt: "Ração", en: "Food" },
    },
    // A row's tooltip, in Portuguese in both languages; it is only shown, the purchase makes its own checks.
    roomForFish: { pt: "Espaço para mais um peixe" },
    roomInInventory: { pt: "Espaço no inventário" },
    boughtOnce: { pt: "Compra única" },
    requiresTank: (size: string): Word => ({ pt: `Requer ${size}` }),
    portions: (count: number): Word => ({ pt: `${count} porções` }),
  },

  myFish: {
    backToShop: { pt: "‹ Loja", en: "‹ Shop" },
    noFish: {
      pt: "Seu aquário está sem peixes. Visite a loja para comprar um.",
      en: "Your aquarium has no fish. Visit the shop to buy one.",
    },
    fishId: (instanceId: string): Word => ({ pt: `ID: ${instanceId}` }),
    prices: (purchase: number, sale: number): Word => ({
      pt: `Preço original: ${purchase} · Venda: ${sale} moedas`,
      en: `Original price: ${purchase} · Sale: ${sale} coins`,
    }),
    condition: (hunger: number, age: string): Word => ({
      pt: `Fome: ${hunger}% · Idade: ${age} h`,
      en: `Hunger: ${hunger}% · Age: ${age} h`,
    }),
    sell: { pt: "Vender", en: "Sell" },
  },

  sale: {
    question: (name: string, price: number): Word => ({
      pt: `Vender ${name} por ${price} moedas?`,
      en: `Sell ${name} for ${price} coins?`,
    }),
    confirm: { pt: "Confirmar venda", en: "Confirm sale" },
    cancel: { pt: "Cancelar", en: "Cancel" },
  },

  decor: {
    clickToPlace: { pt: "Clique no aquário para posicionar. ESC cancela.", en: "Click the tank to place. ESC cancels." },
    selectOrChoose: {
      pt: "Selecione um objeto no aquário ou escolha no inventário.",
      en: "Select an object in the tank, or choose from inventory.",
    },
    layer: { pt: "Camada", en: "Layer" },
    move: { pt: "Mover", en: "Move" },
    store: { pt: "Guardar", en: "Store" },
    flip: { pt: "Virar", en: "Flip" },
    buy: { pt: "Comprar decoração", en: "Buy decoration" },
  },

  water: {
    type: { pt: "Tipo de água", en: "Water type" },
    quality: (percent: number): Word => ({ pt: `Qualidade da água: ${percent}%`, en: `Water quality: ${percent}%` }),
    glass: (percent: number): Word => ({ pt: `Vidro: ${percent}%`, en: `Glass: ${percent}%` }),
    temperature: { pt: "Temperatura °C", en: "Temperature °C" },
    change: { pt: "Trocar água", en: "Change water" },
  },

  settings: {
    /** The switches, by the setting each one changes. */
    toggles: {
      sound: { pt: "Som", en: "Sound" },
      music: { pt: "Música", en: "Music" },
      animations: { pt: "Animações", en: "Animations" },
      runOnStartup: { pt: "Iniciar com o sistema", en: "Run on startup" },
      lockWindowPosition: { pt: "Travar posição", en: "Lock position" },
      alwaysOnTop: { pt: "Sempre visível", en: "Always on top" },
    },
    fps: { pt: "FPS" },
    pixelScale: { pt: "Escala dos pixels", en: "Pixel scale" },
    language: { pt: "Idioma", en: "Language" },
    returnToCorner: { pt: "Voltar para o canto inferior direito", en: "Return to bottom-right corner" },
    saveAndExit: { pt: "Salvar e sair", en: "Save and exit" },
  },

  tutorial: {
    /** The text of each step, by the number of steps done. */
    steps: [
      {
        pt: "Bem-vindo ao seu aquário! Ele ficará aqui enquanto você usa o computador.",
        en: "Welcome to your aquarium! It stays here while you use your computer.",
      },
      {
        pt: "Alimentar: clique no aquário, escolha Alimentar e depois clique perto da superfície.",
        en: "Feed: click the aquarium, choose Feed, then click near the surface.",
      },
      {
        pt: "Decorar: escolha um item e clique para posicionar. Selecione objetos para mover ou guardar.",
        en: "Decorate: choose an item, click to place; select existing objects to move or store.",
      },
      {
        pt: "Loja: peixes felizes geram moedas. Compre peixes, plantas e expansões.",
        en: "Shop: happy fish earn coins. Buy fish, plants and aquarium expansions.",
      },
    ],
    continue: { pt: "Continuar", en: "Continue" },
  },

  /** The start-up failure panel: Portuguese in every language, as the language is in the save that failed. */
  startupFailure: {
    cannotOpen: (message: string): Word => ({
      pt: `Não foi possível abrir o aquário: ${message}. Nenhum save foi substituído.`,
    }),
    close: { pt: "Fechar" },
  },

  /** The end of a shortened list of a broken schema's issues. */
  moreIssues: (count: number): Word => ({
    pt: `e mais ${count} ${count === 1 ? "problema" : "problemas"}`,
    en: `and ${count} more ${count === 1 ? "issue" : "issues"}`,
  }),
} as const;
