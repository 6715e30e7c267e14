export * from "./random";
export * from "./frameLoop";
export * from "./hourlyModel";
export * from "./particles";
export * from "./fish";
export * from "./decorationEditor";
