import { tankSizes, type TankSize } from "../catalog";
import type { SaveState } from "../save/schema";

/** The catalogue entry of the state's tank. The save validation guarantees the key exists. */
export function tankOf(state: Pick<SaveState, "aquariumSize">): TankSize {
  return tankSizes[state.aquariumSize];
}
