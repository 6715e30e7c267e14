// Page entry point; the controller takes over here once it exists.
export {};
