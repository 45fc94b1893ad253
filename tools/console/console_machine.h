// The machine the tool boots: Super I/O serial ports at the PC's COM addresses (16550A),
// the platform's Setup variable, the ACPI support protocol, the image, and the connect
// a boot manager does, after which every terminal is a console of the system table
// (output through a splitter to all of them, input from the first).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/console_stack.h"
#include "platform/firmware/platform.h"
#include "platform/firmware/setup_variable.h"
#include "platform/machine.h"
#include "include/uefi/key_position_input.h"
#include "include/uefi/simple_text_in_ex.h"
#include "tools/console/console_splitter.h"

namespace console {

// A terminal the connect produced, with the port it sits on.
using Console = host::StartedTerminal;

// What Setup holds when the store has none: every port redirected as a VT-UTF8
// terminal at 115200 8N1 with the default key set, and the SPCR table for COM1.
host::SetupVariable DefaultSetup();

// Overrides of Setup's fields for every port slot (each only when given).
struct SetupOverrides {
  std::optional<uint8_t> terminal_type;
  std::optional<uint8_t> key_set;
  std::optional<uint8_t> baud_code;
  std::optional<uint8_t> escape_keys;
  std::optional<uint8_t> wide_mode;
};
// Puts the default Setup into a store without one, then applies the overrides.
void PrepareSetup(host::VariableStore& store, const SetupOverrides& overrides);

class ConsoleMachine {
 public:
  // A fresh platform with the store's non-volatile variables and `ports` ports (1 to
  // 5), published through the Super I/O protocols given.
  ConsoleMachine(const host::VariableStore& nv, size_t ports,
                 host::SuperIoProtocols protocols = host::SuperIoProtocols::Logical);
  ConsoleMachine(const ConsoleMachine&) = delete;
  ConsoleMachine& operator=(const ConsoleMachine&) = delete;

  // Loads the image (an empty path: the host build; `image_bytes`, when given, the
  // file's contents read once for every boot of a session), installs the ACPI
  // support protocol, connects every port and makes the terminals the system
  // table's consoles. Returns the entry's status, or the loader's refusal.
  EFI_STATUS Boot(const std::string& image_path, std::span<const uint8_t> image_bytes = {});
  // Why the loader refused the image file; empty when it ran.
  const std::string& Refusal() const { return refusal_; }

  host::Platform& Platform() { return *platform_; }
  host::Machine& Machine() { return stack_.machine(); }
  host::SerialLine& Line(size_t port) { return Machine().Port(port).Line(); }
  const std::vector<Console>& Consoles() const { return consoles_; }
  EFI_SYSTEM_TABLE* SystemTable() { return platform_->SystemTable(); }

 private:
  void FindConsoles();
  void InstallConsoles();

  std::unique_ptr<host::Platform> platform_;
  ConsoleSplitter splitter_;
  std::vector<Console> consoles_;
  std::string refusal_;
  // Last, so that it goes first: the ports are taken down while the splitter the
  // system table points at still stands.
  host::ConsoleStack stack_{*platform_};
};

}  // namespace console
