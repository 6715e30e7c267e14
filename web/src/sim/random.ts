/** One uniform draw in [0, 1). The page uses Math.random; tests and benchmarks pass a seeded source. */
export type RandomSource = () => number;

export const defaultRandom: RandomSource = () => Math.random();

/** A small deterministic generator (mulberry32) so that a run can be replayed exactly. */
export function seededRandom(seed: number): RandomSource {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
