// How an interactive session ends from outside the firmware: the user's exit key, a
// signal, the terminal going away. Thrown like the platform's own SystemReset, so it
// leaves the firmware's frames at once and reaches the session loop.
#pragma once

#include <string>

namespace console {

struct SessionEnd {
  std::string reason;  // for the user; empty for the exit key
  int status = 0;      // the process's exit status
};

}  // namespace console
