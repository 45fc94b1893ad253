/*
 * Answers the interactive command with a message on stderr and status 1.
 */
#include <cstdio>

#include "tools/console/commands.h"

namespace console {
int RunInteractive(const Options&) {
  std::fprintf(stderr, "serial-console: the interactive console is not part of this build yet\n");
  return 1;
}
}  // namespace console
