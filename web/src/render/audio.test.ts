import { describe, expect, it } from "vitest";
import { resolveAsset } from "./assets";
import { type AudioElement, AudioSystem, type SoundName } from "./audio";

/** Stands in for an HTML audio element: records what the audio system does with it. */
class FakeAudio implements AudioElement {
  volume = 1;
  loop = false;
  currentTime = 0;
  playing = false;
  starts = 0;
  constructor(
    readonly url: string,
    private readonly refuse: () => "reject" | "throw" | undefined,
  ) {}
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

function setup() {
  const made: FakeAudio[] = [];
  let refusal: "reject" | "throw" | undefined;
  const audio = new AudioSystem((url) => {
    const element = new FakeAudio(url, () => refusal);
    made.push(element);
    return element;
  });
  const state = (sound: boolean, music: boolean) => ({ settings: { sound, music } }) as Parameters<AudioSystem["play"]>[1];
  return { audio, made, state, refuse: (r: typeof refusal) => (refusal = r) };
}

describe("AudioSystem.play", () => {
  it("makes nothing while sound is off, and the element at the next play once it is on", () => {
    const { audio, made, state } = setup();
    audio.play("feed", state(false, false));
    expect(made).toHaveLength(0);
    audio.play("feed", state(true, false));
    expect(made.map((e) => [e.url, e.volume, e.playing])).toEqual([[resolveAsset("audio/feed.wav"), 0.4, true]]);
  });

  it("restarts an effect that is still sounding instead of making a second one", () => {
    const { audio, made, state } = setup();
    audio.play("feed", state(true, false));
    made[0]!.currentTime = 0.12;
    audio.play("feed", state(true, false));
    expect(made).toHaveLength(1);
    expect([made[0]!.currentTime, made[0]!.starts]).toEqual([0, 2]);
  });

  it("keeps at most six elements: one per effect and the music", () => {
    const { audio, made, state } = setup();
    const names: SoundName[] = ["feed", "clean", "waterChange", "purchase", "placeDecoration"];
    for (let round = 0; round < 3; round++) {
      for (const name of names) audio.play(name, state(true, true));
      audio.sync(state(true, true));
    }
    expect(made).toHaveLength(6);
    expect(made.map((e) => e.url).sort()).toEqual(
      [...names, "music"].map((n) => resolveAsset(`audio/${n}.wav`)).sort(),
    );
  });

  it.each(["reject", "throw"] as const)("swallows a playback refusal (%s) and plays again later", async (how) => {
    const { audio, made, state, refuse } = setup();
    refuse(how);
    expect(() => audio.play("purchase", state(true, false))).not.toThrow();
    await Promise.resolve();
    refuse(undefined);
    audio.play("purchase", state(true, false));
    expect([made.length, made[0]!.starts, made[0]!.playing]).toEqual([1, 2, true]);
  });

  it("does not stop the music when sound goes off, nor an effect when music goes off", () => {
    const { audio, made, state } = setup();
    audio.sync(state(true, true));
    audio.play("clean", state(true, true));
    audio.play("clean", state(false, true));
    audio.sync(state(true, false));
    const [music, clean] = made;
    expect([music!.playing, clean!.playing]).toEqual([false, true]);
    expect(clean!.starts).toBe(1);
  });
});

describe("AudioSystem.sync", () => {
  it("makes no music element while music is off", () => {
    const { audio, made, state } = setup();
    audio.sync(state(true, false));
    expect(made).toHaveLength(0);
    expect(audio.music).toBeUndefined();
  });

  it("starts the loop at volume 0.3, pauses it where it is, and resumes from there", () => {
    const { audio, made, state } = setup();
    audio.sync(state(false, true));
    const music = made[0]!;
    expect([music.url, music.loop, music.volume, music.playing]).toEqual([resolveAsset("audio/music.wav"), true, 0.3, true]);
    music.currentTime = 3.5;
    audio.sync(state(false, false));
    expect([music.playing, music.currentTime]).toEqual([false, 3.5]);
    audio.sync(state(false, true));
    expect([made.length, music.playing, music.currentTime]).toEqual([1, true, 3.5]);
  });

  it("retries a refused music start at the next sync", () => {
    const { audio, made, state, refuse } = setup();
    refuse("reject");
    audio.sync(state(false, true));
    expect(made[0]!.playing).toBe(false);
    refuse(undefined);
    audio.sync(state(false, true));
    expect([made.length, made[0]!.playing, made[0]!.starts]).toEqual([1, true, 2]);
  });
});
