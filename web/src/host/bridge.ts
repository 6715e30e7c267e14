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

/** What the host's injected script puts on the page's global object. */
export interface GlimmerShell {
  readonly inHost: true;
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  call(facility: string, operation: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  readonly currentWindow: {
    readonly label: string;
    onMoved(handler: (position: { x: number; y: number }) => void): Promise<() => void>;
    onFocusChanged(handler: (focused: boolean) => void): Promise<() => void>;
    onCloseRequested(handler: (event: CloseRequestEvent) => void | Promise<void>): Promise<() => void>;
  };
}

declare global {
  interface Window {
    __GLIMMER_SHELL__?: GlimmerShell;
  }
}

export const NOT_IN_HOST = "Glimmerdeep host not available";

/**
 * The bridge over the host's injected script. The global is looked up on every call, so a bridge made before
 * the page knows where it runs still answers `inHost` truthfully; outside the host every call rejects.
 */
export function createShellBridge(scope: { __GLIMMER_SHELL__?: GlimmerShell } = window): HostBridge {
  const shell = (): GlimmerShell | undefined =>
    scope.__GLIMMER_SHELL__?.inHost === true ? scope.__GLIMMER_SHELL__ : undefined;
  const withShell = <T>(use: (s: GlimmerShell) => Promise<T>): Promise<T> => {
    const s = shell();
    return s ? use(s) : Promise.reject(NOT_IN_HOST);
  };
  return {
    inHost: () => shell() !== undefined,
    invoke: <T>(name: string, args?: Record<string, unknown>) =>
      withShell((s) => s.invoke(name, args) as Promise<T>),
    listen: <T>(event: string, handler: (payload: T) => void) =>
      withShell((s) => s.listen(event, handler as (payload: unknown) => void)),
    onWindowMoved: (handler) => withShell((s) => s.currentWindow.onMoved(handler)),
    onFocusChanged: (handler) => withShell((s) => s.currentWindow.onFocusChanged(handler)),
    onCloseRequested: (handler) => withShell((s) => s.currentWindow.onCloseRequested(handler)),
  };
}
