export * from "./species";
export * from "./decorations";
export * from "./tanks";
export * from "./lighting";
export * from "./foods";
export * from "./itemIds";
