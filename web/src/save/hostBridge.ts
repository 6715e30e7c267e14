// The page's only door to the host: commands, host events and the current window's events.
// Nothing else in the page touches the shell's globals.

export type Unlisten = () => void;

export interface CloseRequestEvent {
  preventDefault(): void;
}

export interface HostBridge {
  /** True when the page runs inside the Glimmerdeep host. */
  inHost(): boolean;
  /** Calls a host command; rejects with the host's error text (a string). */
  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  /** Subscribes to a host event by name. */
  listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten>;
  onWindowMoved(handler: (position: { x: number; y: number }) => void): Promise<Unlisten>;
  onFocusChanged(handler: (focused: boolean) => void): Promise<Unlisten>;
  onCloseRequested(handler: (event: CloseRequestEvent) => void | Promise<void>): Promise<Unlisten>;
}
