// What the page and the host say to each other: the commands the page sends, with their arguments and the
// answers they come back with, the host's two events, and the layout records that travel in both. The bridge
// checks every answer and event payload against these schemas on arrival, so the rest of the page reads only
// what fits them.
import * as z from "zod";
import { savedPositionSchema } from "../save/schema";

const u32 = z.int().min(0).max(4_294_967_295);
const i32 = z.int().min(-2_147_483_648).max(2_147_483_647);

/** The window the page asks for: tank size in tank pixels, pixel scale, menu strip, and where the tank was. */
export const layoutRequestSchema = z.object({
  width: u32,
  height: u32,
  pixelScale: u32,
  menu: z.boolean(),
  alwaysOnTop: z.boolean(),
  // Both may be left out: the host then takes no stored position and no lock.
  windowPosition: savedPositionSchema.nullable().optional(),
  lockWindowPosition: z.boolean().optional(),
});
export type LayoutRequest = z.infer<typeof layoutRequestSchema>;

/** The chosen monitor's work area (right and bottom exclusive) and its dpi. */
export const workAreaSchema = z.object({ left: i32, top: i32, right: i32, bottom: i32, dpi: u32 });
export type WorkArea = z.infer<typeof workAreaSchema>;

/**
 * The layout the host applied, in physical pixels. Its `windowPosition` is what the page stores in the save:
 * the host always names the monitor, so it has the save's own form.
 */
export const nativeLayoutSchema = z.object({
  width: u32,
  height: u32,
  tankWidth: u32,
  tankHeight: u32,
  menuHeight: u32,
  scale: u32,
  workArea: workAreaSchema,
  windowPosition: savedPositionSchema,
  left: i32,
  top: i32,
});
export type NativeLayout = z.infer<typeof nativeLayoutSchema>;

const none = z.object({});

/**
 * The host commands the page calls, each with its arguments and its answer. The host knows two more,
 * `save_path` and `window_metrics`, for diagnostics; the page never sends them.
 */
export const hostCommands = {
  load_save: { args: none, answer: z.string().nullable() },
  write_save: { args: z.object({ json: z.string() }), answer: z.null() },
  layout: { args: z.object({ request: layoutRequestSchema }), answer: nativeLayoutSchema },
  // Null while the left mouse button is still held: the move is not over yet.
  sync_window_position: { args: z.object({ reset: z.boolean() }), answer: nativeLayoutSchema.nullable() },
  // Answers once the system's move loop has ended.
  start_window_drag: { args: none, answer: z.null() },
  set_startup: { args: z.object({ enabled: z.boolean() }), answer: z.null() },
  quit: { args: none, answer: z.null() },
} as const satisfies Record<string, { args: z.ZodType; answer: z.ZodType }>;

export type CommandName = keyof typeof hostCommands;
export type CommandArgs<N extends CommandName> = z.infer<(typeof hostCommands)[N]["args"]>;
export type CommandAnswer<N extends CommandName> = z.infer<(typeof hostCommands)[N]["answer"]>;

/** The host's events and their payloads. */
export const hostEvents = {
  /** A re-layout the host made by itself, after the screens or their scale changed. */
  "native-layout": nativeLayoutSchema,
  /** Why the host could not place the window; the page shows it. */
  "native-position-error": z.string(),
} as const satisfies Record<string, z.ZodType>;

export type HostEventName = keyof typeof hostEvents;
export type HostEventPayload<E extends HostEventName> = z.infer<(typeof hostEvents)[E]>;

/** An answer or an event payload of the host that does not fit the protocol. */
export class HostProtocolError extends Error {
  constructor(what: string, issues: z.ZodError) {
    const [first] = issues.issues;
    const where = first && first.path.length > 0 ? `${z.core.toDotPath(first.path)}: ` : "";
    const rest = issues.issues.length - 1;
    const more = rest > 0 ? ` (and ${rest} more)` : "";
    super(`The host's ${what} does not fit the protocol: ${where}${first?.message ?? "invalid"}${more}`, { cause: issues });
    this.name = "HostProtocolError";
  }
}

/** The value as the schema reads it, or a `HostProtocolError` that says where it does not fit. */
export function checkFromHost<S extends z.ZodType>(what: string, schema: S, value: unknown): z.infer<S> {
  const result = schema.safeParse(value);
  if (!result.success) throw new HostProtocolError(what, result.error);
  return result.data;
}
