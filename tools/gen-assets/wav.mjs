// The tones: a sine under a raised-cosine envelope, mono 16-bit PCM at 22,050 Hz.
export const SAMPLE_RATE = 22050;

export function toneSamples(frequency, amplitude, count) {
  const samples = new Int16Array(count);
  for (let i = 0; i < count; i++) {
    const envelope = Math.sin((Math.PI * i) / count) ** 2;
    samples[i] = Math.round(amplitude * 32767 * Math.sin((2 * Math.PI * frequency * i) / SAMPLE_RATE) * envelope);
  }
  return samples;
}

export function encodeWav(samples) {
  const dataBytes = samples.length * 2;
  const out = Buffer.alloc(44 + dataBytes);
  out.write("RIFF", 0, "latin1");
  out.writeUInt32LE(36 + dataBytes, 4);
  out.write("WAVE", 8, "latin1");
  out.write("fmt ", 12, "latin1");
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20); // PCM
  out.writeUInt16LE(1, 22); // mono
  out.writeUInt32LE(SAMPLE_RATE, 24);
  out.writeUInt32LE(SAMPLE_RATE * 2, 28); // byte rate
  out.writeUInt16LE(2, 32); // block align
  out.writeUInt16LE(16, 34); // bits per sample
  out.write("data", 36, "latin1");
  out.writeUInt32LE(dataBytes, 40);
  for (let i = 0; i < samples.length; i++) out.writeInt16LE(samples[i], 44 + i * 2);
  return out;
}

export const sounds = [
  ["audio/feed.wav", 260, 0.12, 3969],
  ["audio/clean.wav", 350, 0.12, 3969],
  ["audio/purchase.wav", 440, 0.12, 3969],
  ["audio/placeDecoration.wav", 530, 0.12, 3969],
  ["audio/bubble.wav", 620, 0.12, 3969],
  ["audio/waterChange.wav", 710, 0.12, 3969],
  ["audio/music.wav", 110, 0.035, 176400],
];
