// The page's only door to the host: commands, host events and the current window's events.
// Nothing else in the page touches the shell's globals.
import {
  checkFromHost,
  hostCommands,
  hostEvents,
  HostProtocolError,
  type CommandAnswer,
  type CommandArgs,
  type CommandName,
  type HostEventName,
  type HostEventPayload,
} from "./protocol";

export type Unlisten = () => void;

export interface CloseRequestEvent {
  preventDefault(): void;
}

/** A command's arguments: left out where the command takes none. */
export type ArgsOf<N extends CommandName> = Record<string, never> extends CommandArgs<N> ? [args?: CommandArgs<N>] : [args: CommandArgs<N>];

export interface HostBridge {
  /** True when the page runs inside the Glimmerdeep host. */
  inHost(): boolean;
  /**
   * Calls a host command. Rejects with the host's error text (a string) when the host refuses, and with a
   * `HostProtocolError` when its answer does not fit the protocol.
   */
  invoke<N extends CommandName>(name: N, ...args: ArgsOf<N>): Promise<CommandAnswer<N>>;
  /** Subscribes to a host event; a payload that does not fit the protocol goes to `onFault` instead. */
  listen<E extends HostEventName>(
    event: E,
    handler: (payload: HostEventPayload<E>) => void,
    onFault: (fault: Error) => void,
  ): Promise<Unlisten>;
  onWindowMoved(handler: (position: { x: number; y: number }) => void): Promise<Unlisten>;
  onFocusChanged(handler: (focused: boolean) => void): Promise<Unlisten>;
  onCloseRequested(handler: (event: CloseRequestEvent) => void | Promise<void>): Promise<Unlisten>;
  /** Asks for the window's close as the window manager does: the close-request handlers hear it and decide. */
  requestClose(): Promise<void>;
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
    // The casts name the type that the command's own schema has just checked.
    invoke: <N extends CommandName>(name: N, ...[args]: ArgsOf<N>) =>
      withShell((s) =>
        s.invoke(name, args).then((answer) => checkFromHost(`answer to ${name}`, hostCommands[name].answer, answer) as CommandAnswer<N>),
      ),
    listen: <E extends HostEventName>(
      event: E,
      handler: (payload: HostEventPayload<E>) => void,
      onFault: (fault: Error) => void,
    ) =>
      withShell((s) =>
        s.listen(event, (payload) => {
          const read = hostEvents[event].safeParse(payload);
          if (read.success) handler(read.data as HostEventPayload<E>);
          else onFault(new HostProtocolError(`"${event}" event`, read.error));
        }),
      ),
    onWindowMoved: (handler) => withShell((s) => s.currentWindow.onMoved(handler)),
    onFocusChanged: (handler) => withShell((s) => s.currentWindow.onFocusChanged(handler)),
    onCloseRequested: (handler) => withShell((s) => s.currentWindow.onCloseRequested(handler)),
    requestClose: () => withShell((s) => s.call("window", "close").then(() => undefined)),
  };
}
