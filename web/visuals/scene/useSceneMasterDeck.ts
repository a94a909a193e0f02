/** The master deck as the scenes read it: tempo and beat position for the beat-driven motion. */
export interface SceneMasterDeck {
  /** Its tempo; null without a master deck or without a usable tempo. */
  bpm: number | null;
  /** 0 without a master deck. */
  beatInMeasure: number;
  /** On air or playing. */
  playing: boolean;
}

const NO_MASTER: SceneMasterDeck = { bpm: null, beatInMeasure: 0, playing: false };

/**
 * The scenes' master deck (deck 2 when it is master, else deck 3 when it is). The page has no
 * deck connection yet, so there is none: scenes run on their no-master values.
 */
export function useSceneMasterDeck(): SceneMasterDeck {
  return NO_MASTER;
}
