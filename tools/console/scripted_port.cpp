/*
 * Boots a one-port machine with Setup values taken from the options, then runs virtual time until
 * the UART is empty. Boot must succeed before the other methods are used, since they reach through
 * machine_.
 */
#include "tools/console/scripted_port.h"

#include <cstdio>

#include "platform/firmware/setup_variable.h"
#include "tools/console/image_boot.h"
#include "tools/console/key_sets.h"

namespace console {

namespace {
constexpr uint8_t kVtUtf8 = host::setup_terminal::kVtUtf8;
constexpr uint64_t kDrainStepNs = 1'000'000;
}  // namespace

bool ScriptedPort::Boot(const Options& options) {
  host::VariableStore store;
  SetupOverrides overrides;
  overrides.terminal_type = options.terminal_type.value_or(kVtUtf8);
  overrides.key_set = options.key_set.value_or(kDefaultKeySet);
  overrides.escape_keys = options.basic_root ? 0 : 1;
  // Any mode above 0 needs the wide setting: mode 2 gives 1, mode 0 gives 0.
  overrides.wide_mode = options.mode > 0 ? 1 : 0;
  overrides.baud_code = options.baud_code;
  PrepareSetup(store, overrides);
  // Read from the overrides, not the options, so the defaults filled in above apply to decoding as
  // well.
  decoding_ = {*overrides.terminal_type == kVtUtf8, !options.basic_root, *overrides.key_set};

  machine_ = std::make_unique<ConsoleMachine>(store, 1);
  const EFI_STATUS status = machine_->Boot(ImagePathFor(options));
  if (!machine_->Refusal().empty()) {
    std::fprintf(stderr, "serial-console: the loader refused the image: %s\n", machine_->Refusal().c_str());
    return false;
  }
  if (EFI_ERROR(status)) {
    std::fprintf(stderr, "serial-console: the image's entry failed with 0x%llX\n",
                 static_cast<unsigned long long>(status));
    return false;
  }
  if (machine_->Consoles().empty()) {
    std::fprintf(stderr, "serial-console: no terminal started on COM1\n");
    return false;
  }
  DrainTransmitter();
  return true;
}

// Bytes leave only as virtual time moves, so it is stepped by 1 ms until nothing is pending; the
// last step may run past the final byte.
void ScriptedPort::DrainTransmitter() {
  host::Uart16550& uart = machine_->Machine().Port(0).Uart();
  while (uart.TransmitterPending() != 0) machine_->Platform().AdvanceTime(kDrainStepNs);
}

}  // namespace console
