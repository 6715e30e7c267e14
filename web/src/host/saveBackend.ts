import type { SaveBackend } from "../save/saveSystem";
import type { HostBridge } from "./bridge";

/** The save system's road to the host's save store: the commands `load_save` and `write_save`. */
export function createHostSaveBackend(bridge: HostBridge): SaveBackend {
  return {
    load: () => bridge.invoke("load_save"),
    write: async (json) => {
      await bridge.invoke("write_save", { json });
    },
  };
}
