// Catalogue maps are keyed by ids that arrive from saved documents and shop ids, so they must not
// answer inherited names such as "constructor" or "toString": every map has no prototype.
export function keyedMap<K extends string, V>(entries: Iterable<readonly [K, V]>): Readonly<Record<K, V>> {
  const map = Object.create(null) as Record<K, V>;
  for (const [key, value] of entries) map[key] = value;
  return Object.freeze(map);
}
