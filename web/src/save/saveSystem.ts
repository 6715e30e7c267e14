import { createDefaultSave, parseSave, serializeSave, type SaveState } from "./schema";

/** The page's road to the stored save; the page's own goes to the host (host/saveBackend.ts). */
export interface SaveBackend {
  /** The stored text, or null when the host has no save. */
  load(): Promise<string | null>;
  write(json: string): Promise<void>;
}

export class SaveSystem {
  readonly backend: SaveBackend;
  // The promise of the last write handed out; each write waits for it, success or failure.
  private queue: Promise<void> = Promise.resolve();

  constructor(backend: SaveBackend) {
    this.backend = backend;
  }

  /** The document to start from: the stored one, or a new player's when there is none. */
  async load(): Promise<SaveState> {
    const text = await this.backend.load();
    if (text === null) return createDefaultSave(Date.now());
    return parseSave(text);
  }

  /**
   * Queues one write of the state as it is now. A state that breaks the schema raises here and
   * queues nothing; a failed write rejects only its own promise.
   */
  save(state: SaveState): Promise<void> {
    const json = serializeSave(state);
    const next = this.queue.catch(() => undefined).then(() => this.backend.write(json));
    this.queue = next;
    return next;
  }
}
