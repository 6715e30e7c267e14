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
  readonly ended: boolean;
  play(): Promise<void> | void;
  pause(): void;
  load(): void;
}

/** Turns the URL of a served sound into a URL that an audio element can play. */
export type SourceLoader = (url: string) => Promise<string>;

type AudioState = Pick<SaveState, "settings">;

const EFFECT_VOLUME = 0.4;
const MUSIC_VOLUME = 0.3;

// WebKitGTK's media player cannot open URLs of the page's own scheme (GStreamer has no source for
// it), while fetch can: each sound is fetched once and handed to its element as a blob: URL.
async function blobSource(url: string): Promise<string> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return URL.createObjectURL(await response.blob());
}

export class AudioSystem {
  /** One element per effect, made once its sound has been fetched. */
  readonly sounds = new Map<SoundName, AudioElement>();
  music: AudioElement | undefined;
  /** Whether the last sync asked for music: a loop whose sound arrives after a sync that paused it stays quiet. */
  private musicOn = false;
  /** Sounds being fetched, by logical path. */
  private readonly loading = new Set<string>();

  constructor(
    private readonly createElement: (url: string) => AudioElement = (url) => new Audio(url),
    private readonly loadSource: SourceLoader = blobSource,
  ) {}

  /** Plays one effect from its beginning, when sound is on; replaying one still sounding restarts it. */
  play(name: SoundName, state: AudioState): void {
    if (!state.settings.sound) return;
    const element = this.sounds.get(name);
    if (element !== undefined) return restart(element);
    this.load(`audio/${name}.wav`, (made) => {
      made.volume = EFFECT_VOLUME;
      this.sounds.set(name, made);
      restart(made);
    });
  }

  /** Starts or pauses the music loop to match the `music` setting; a paused loop resumes where it stopped. */
  sync(state: AudioState): void {
    this.musicOn = state.settings.music;
    if (!this.musicOn) {
      this.music?.pause();
      return;
    }
    if (this.music !== undefined) return startLoop(this.music);
    this.load("audio/music.wav", (made) => {
      this.music = made;
      if (this.musicOn) startLoop(made);
    });
  }

  // The first play of a sound waits for its fetch; a play while it is under way is the same play. A
  // failed fetch makes nothing, so that play is not heard and the next one fetches again.
  private load(path: string, made: (element: AudioElement) => void): void {
    const url = resolveAsset(path);
    if (this.loading.has(path)) return;
    this.loading.add(path);
    this.loadSource(url)
      .then((source) => made(this.createElement(source)))
      .catch(() => undefined)
      .finally(() => this.loading.delete(path));
  }
}

// An effect that has ended is loaded afresh from its source (already in memory) before it plays: WebKitGTK
// seeking an ended element back to 0 now and then took a late end-of-stream for the new playback, cut
// it off and left the element stuck playing nothing for good.
function restart(element: AudioElement): void {
  if (element.ended) element.load();
  else element.currentTime = 0;
  start(element);
}

function startLoop(element: AudioElement): void {
  element.loop = true;
  element.volume = MUSIC_VOLUME;
  start(element);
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
