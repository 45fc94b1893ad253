// The ways a scenario on the host platform ends abruptly. Each is a C++ exception
// thrown from inside a firmware service, so it unwinds straight through the image's
// frames (built without exception support, but with unwind tables) back to the test
// or tool that drove the image.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "include/uefi/runtime_services.h"

namespace host {

// ResetSystem was called. Like the real service it never returns into the image.
struct SystemReset {
  EFI_RESET_TYPE type;
  EFI_STATUS status;
};

// A wait that could never end: WaitForEvent with nothing armed or pending that could
// ever signal one of its events, or a wait that ran past the platform's wait limit.
class Hang : public std::runtime_error {
 public:
  explicit Hang(const std::string& what) : std::runtime_error(what) {}
};

// A use of the firmware that real firmware answers with a debug assertion, such as
// raising the TPL to a level below the current one.
class FirmwareMisuse : public std::logic_error {
 public:
  explicit FirmwareMisuse(const std::string& what) : std::logic_error(what) {}
};

// Runs the action and returns the reset it ended in, or nothing when it returned.
template <class Action>
std::optional<SystemReset> CatchSystemReset(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const SystemReset& reset) {
    return reset;
  }
  return std::nullopt;
}

}  // namespace host
