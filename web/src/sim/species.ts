import { speciesCatalog, type SpeciesDefinition } from "../catalog";

/** The species of a fish. The save validation and the shop admit only catalogued species. */
export function speciesOf(id: string): SpeciesDefinition {
  const species = speciesCatalog[id];
  if (species === undefined) throw new Error(`unknown species "${id}"`);
  return species;
}
