// Sound effects and the background music, played with the web view's own audio elements and
// following the save's `sound` and `music` settings.
import type { SaveState } from "../save/schema";
import { resolveAsset } from "./assets";

export type SoundName = "feed" | "clean" | "waterChange" | "purchase" | "placeDecoration";

/** The part of an HTML audio element that the audio system uses. */
export interface AudioElement {
  volume: number;
  loop: boolean;
  currentTime: number;
  play(): Promise<void> | void;
  pause(): void;
}

type AudioState = Pick<SaveState, "settings">;

const EFFECT_VOLUME = 0.4;
const MUSIC_VOLUME = 0.3;

export class AudioSystem {
  /** One element per effect, made at its first play. */
  readonly sounds = new Map<SoundName, AudioElement>();
  music: AudioElement | undefined;

  constructor(private readonly createElement: (url: string) => AudioElement = (url) => new Audio(url)) {}

  /** Plays one effect from its beginning, when sound is on; replaying one still sounding restarts it. */
  play(name: SoundName, state: AudioState): void {
    if (!state.settings.sound) return;
    let element = this.sounds.get(name);
    if (element === undefined) {
      element = this.createElement(resolveAsset(`audio/${name}.wav`));
      element.volume = EFFECT_VOLUME;
      this.sounds.set(name, element);
    }
    element.currentTime = 0;
    start(element);
  }

  /** Starts or pauses the music loop to match the `music` setting; a paused loop resumes where it stopped. */
  sync(state: AudioState): void {
    if (!state.settings.music) {
      this.music?.pause();
      return;
    }
    this.music ??= this.createElement(resolveAsset("audio/music.wav"));
    this.music.loop = true;
    this.music.volume = MUSIC_VOLUME;
    start(this.music);
  }
}

// Playback may be refused (no sound before the user has touched the page) or fail; neither is
// reported: a refused music start is tried again at the next sync, a refused effect is not heard.
function start(element: AudioElement): void {
  try {
    const pending = element.play();
    if (pending !== undefined) pending.catch(() => undefined);
  } catch {
    // a synchronous refusal is treated the same way
  }
}
