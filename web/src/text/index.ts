export * from "./language";
export * from "./words";
export * from "./messages";
