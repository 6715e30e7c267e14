import { afterEach, describe, expect, it, vi } from "vitest";
import { resolveAsset } from "./assets";
import { type AudioElement, AudioSystem, type SoundName } from "./audio";

/** Stands in for an HTML audio element: records what the audio system does with it. */
class FakeAudio implements AudioElement {
  volume = 1;
  loop = false;
  ended = false;
  playing = false;
  starts = 0;
  seeks = 0;
  loads = 0;
  private position = 0;
  constructor(
    readonly url: string,
    private readonly refuse: () => "reject" | "throw" | undefined,
  ) {}
  get currentTime(): number {
    return this.position;
  }
  set currentTime(seconds: number) {
    this.seeks++;
    this.position = seconds;
    this.ended = false;
  }
  load(): void {
    this.loads++;
    [this.position, this.ended, this.playing] = [0, false, false];
  }
  /** Plays to the end, as the sound would by itself. */
  end(): void {
    [this.position, this.ended, this.playing] = [0.18, true, false];
  }
  play(): Promise<void> {
    this.starts++;
    const refusal = this.refuse();
    if (refusal === "throw") throw new Error("NotAllowedError");
    if (refusal === "reject") return Promise.reject(new Error("NotAllowedError"));
    this.playing = true;
    return Promise.resolve();
  }
  pause(): void {
    this.playing = false;
  }
}

type FetchFault = "network" | "missing" | undefined;

/**
 * An audio system with fake elements over the real source loader, whose fetch of the served sounds is
 * recorded and can fail.
 */
function setup() {
  const made: FakeAudio[] = [];
  const fetched: string[] = [];
  let refusal: "reject" | "throw" | undefined;
  let fault: FetchFault;
  vi.stubGlobal("fetch", async (url: string) => {
    fetched.push(url);
    if (fault === "network") throw new TypeError("Load failed");
    if (fault === "missing") return new Response("not found", { status: 404 });
    return new Response(new Uint8Array(46), { headers: { "Content-Type": "audio/wav" } });
  });
  const audio = new AudioSystem((url) => {
    const element = new FakeAudio(url, () => refusal);
    made.push(element);
    return element;
  });
  const state = (sound: boolean, music: boolean) => ({ settings: { sound, music } }) as Parameters<AudioSystem["play"]>[1];
  return {
    audio,
    made,
    fetched,
    state,
    refuse: (r: typeof refusal) => (refusal = r),
    failFetch: (f: FetchFault) => (fault = f),
  };
}

/** Lets pending fetches and the work after them finish. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("AudioSystem.play", () => {
  it("makes nothing while sound is off, and the element from the fetched sound at the next play once it is on", async () => {
    const { audio, made, fetched, state } = setup();
    audio.play("feed", state(false, false));
    await settle();
    expect([made.length, fetched.length]).toEqual([0, 0]);
    audio.play("feed", state(true, false));
    await settle();
    expect(fetched).toEqual([resolveAsset("audio/feed.wav")]);
    expect(made.map((e) => [e.url.startsWith("blob:"), e.volume, e.playing])).toEqual([[true, 0.4, true]]);
  });

  it("restarts an effect at once, instead of making a second one: one still sounding from 0, one ended loaded afresh", async () => {
    const { audio, made, fetched, state } = setup();
    audio.play("feed", state(true, false));
    await settle();
    const feed = made[0]!;
    feed.currentTime = 0.12;
    feed.seeks = 0;
    audio.play("feed", state(true, false));
    expect([made.length, fetched.length]).toEqual([1, 1]);
    expect([feed.currentTime, feed.starts, feed.seeks, feed.loads]).toEqual([0, 2, 1, 0]);
    feed.end();
    audio.play("feed", state(true, false));
    expect([feed.currentTime, feed.playing, feed.starts, feed.seeks, feed.loads]).toEqual([0, true, 3, 1, 1]);
  });

  it("fetches each sound once and keeps at most six elements: one per effect and the music", async () => {
    const { audio, made, fetched, state } = setup();
    const names: SoundName[] = ["feed", "clean", "waterChange", "purchase", "placeDecoration"];
    for (let round = 0; round < 3; round++) {
      // The first round plays everything again before any fetch has come back.
      for (let again = 0; again < (round === 0 ? 2 : 1); again++) {
        for (const name of names) audio.play(name, state(true, true));
        audio.sync(state(true, true));
      }
      await settle();
    }
    const urls = [...names, "music"].map((n) => resolveAsset(`audio/${n}.wav`)).sort();
    expect(fetched.sort()).toEqual(urls);
    expect(made).toHaveLength(6);
    expect(made.every((e) => e.playing)).toBe(true);
  });

  it.each(["network", "missing"] as const)(
    "ignores a play whose fetch fails (%s), retries at the next play and never by itself",
    async (fault) => {
      const { audio, made, fetched, state, failFetch } = setup();
      failFetch(fault);
      expect(() => audio.play("clean", state(true, false))).not.toThrow();
      await settle();
      await settle();
      expect([made.length, fetched.length]).toEqual([0, 1]);
      failFetch(undefined);
      audio.play("clean", state(true, false));
      await settle();
      expect([made.length, fetched.length, made[0]?.playing]).toEqual([1, 2, true]);
    },
  );

  it.each(["reject", "throw"] as const)("swallows a playback refusal (%s) and plays again later", async (how) => {
    const { audio, made, state, refuse } = setup();
    refuse(how);
    expect(() => audio.play("purchase", state(true, false))).not.toThrow();
    await settle();
    refuse(undefined);
    audio.play("purchase", state(true, false));
    expect([made.length, made[0]!.starts, made[0]!.playing]).toEqual([1, 2, true]);
  });

  it("does not stop the music when sound goes off, nor an effect when music goes off", async () => {
    const { audio, made, state } = setup();
    audio.sync(state(true, true));
    await settle();
    audio.play("clean", state(true, true));
    await settle();
    audio.play("clean", state(false, true));
    audio.sync(state(true, false));
    const [music, clean] = made;
    expect([music!.playing, clean!.playing]).toEqual([false, true]);
    expect(clean!.starts).toBe(1);
  });
});

describe("AudioSystem.sync", () => {
  it("makes no music element while music is off", async () => {
    const { audio, made, fetched, state } = setup();
    audio.sync(state(true, false));
    await settle();
    expect([made.length, fetched.length]).toEqual([0, 0]);
    expect(audio.music).toBeUndefined();
  });

  it("starts the loop at volume 0.3, pauses it where it is, and resumes from there", async () => {
    const { audio, made, fetched, state } = setup();
    audio.sync(state(false, true));
    await settle();
    const music = made[0]!;
    expect(fetched).toEqual([resolveAsset("audio/music.wav")]);
    expect([music.loop, music.volume, music.playing]).toEqual([true, 0.3, true]);
    music.currentTime = 3.5;
    audio.sync(state(false, false));
    expect([music.playing, music.currentTime]).toEqual([false, 3.5]);
    audio.sync(state(false, true));
    expect([made.length, fetched.length, music.playing, music.currentTime]).toEqual([1, 1, true, 3.5]);
  });

  it("keeps quiet a loop whose sound arrives after music was switched off", async () => {
    const { audio, made, state } = setup();
    audio.sync(state(false, true));
    audio.sync(state(false, false));
    await settle();
    expect([made.length, made[0]!.starts]).toEqual([1, 0]);
    audio.sync(state(false, true));
    expect(made[0]!.playing).toBe(true);
  });

  it("retries a refused music start, and a failed fetch of the music, at the next sync", async () => {
    const { audio, made, fetched, state, refuse, failFetch } = setup();
    failFetch("network");
    audio.sync(state(false, true));
    await settle();
    expect([made.length, fetched.length]).toEqual([0, 1]);
    failFetch(undefined);
    refuse("reject");
    audio.sync(state(false, true));
    await settle();
    expect(made[0]!.playing).toBe(false);
    refuse(undefined);
    audio.sync(state(false, true));
    expect([made.length, fetched.length, made[0]!.playing, made[0]!.starts]).toEqual([1, 2, true, 2]);
  });
});
