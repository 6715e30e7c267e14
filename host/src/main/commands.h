#pragma once
// The program's command handler: the page's nine commands, dispatched by exact name.

#include "shell/invoke.h"

// Answers a known command and returns true; returns false, answering nothing, for any other name.
bool invoke_handler(shell::Invoke& request);
