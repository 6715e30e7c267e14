// Page entry point: the controller takes over the document from here.
import { bootstrap } from "./app/bootstrap";

void bootstrap();
