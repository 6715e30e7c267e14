#include "main/commands.h"

bool invoke_handler(shell::Invoke& request) {
  (void)request;
  return false;
}
