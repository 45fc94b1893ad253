// The console stack as firmware assembles it at boot, built in the steps each host
// program needs: a machine's serial ports, the platform's Setup variable, the ACPI
// support protocol, debug agents' ports, the connect that binds the serial driver and
// then the terminal driver to every port, and what the drivers made, found as
// firmware finds it (so in either form of the image). The tests, the console tool,
// the fuzz harness and the benchmarks all build it here.
//
//   host::ConsoleStack stack(platform);           // the image already booted on it
//   stack.BuildMachine(host::ComPorts(2));
//   stack.StoreSetup(host::SetupVariable{});
//   stack.InstallAcpiSupport();
//   stack.ConnectAll();
//   for (const host::StartedTerminal& t : stack.Terminals()) ...
//
// Everything the stack made goes before its Platform: the machine first (its
// uninstall disconnects both drivers), then the debug agents' ports, then the ACPI
// support protocol.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "include/uefi/device_path.h"
#include "include/uefi/key_position_input.h"
#include "include/uefi/simple_text_in.h"
#include "include/uefi/simple_text_in_ex.h"
#include "include/uefi/simple_text_out.h"
#include "platform/firmware/acpi_support.h"
#include "platform/firmware/platform.h"
#include "platform/firmware/setup_variable.h"
#include "platform/hardware/debugger_port.h"
#include "platform/machine.h"

namespace host {

// A terminal the terminal driver started: its child handle and the protocols firmware
// finds on it (a protocol that is not there is null).
struct StartedTerminal {
  size_t port = 0;  // the machine port beneath, for those found by port
  EFI_HANDLE handle = nullptr;
  EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* input = nullptr;
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* input_ex = nullptr;
  KEY_POSITION_INPUT_PROTOCOL* key_position = nullptr;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* output = nullptr;
};

// The first child the agent made on the controller; null when there is none.
EFI_HANDLE OnlyChild(const Platform& platform, EFI_HANDLE controller, EFI_HANDLE agent);

// The loaded image's driver-binding handles, in the order it registered them (the
// serial driver first, the terminal driver second); null past the last.
EFI_HANDLE ImageDriverHandle(const Platform& platform, size_t index);

class ConsoleStack {
 public:
  explicit ConsoleStack(Platform& platform) : platform_(platform) {}
  ConsoleStack(const ConsoleStack&) = delete;
  ConsoleStack& operator=(const ConsoleStack&) = delete;

  // A machine with these ports (any earlier one goes first); InstallStatus() says
  // whether its handles installed.
  Machine& BuildMachine(std::vector<PortDescription> ports);
  bool HasMachine() const { return machine_ != nullptr; }
  Machine& machine() { return *machine_; }

  void StoreSetup(const SetupVariable& setup) { setup.Store(platform_.Variables()); }

  // The ACPI support protocol: made when the stack has none, then installed.
  AcpiSupport& InstallAcpiSupport(EFI_STATUS* status = nullptr);
  AcpiSupport& acpi() { return *acpi_; }

  // A debug agent's port (numbered in the order they are added), installed.
  DebuggerPort& AddDebuggerPort(EFI_STATUS* status = nullptr);
  size_t DebuggerPortCount() const { return debuggers_.size(); }
  DebuggerPort& debugger(size_t index) { return *debuggers_.at(index); }

  // ConnectController (recursive) on every port of the machine, in order.
  std::vector<EFI_STATUS> ConnectAll() { return machine_->ConnectAll(); }

  EFI_HANDLE SerialDriver() const { return ImageDriverHandle(platform_, 0); }
  EFI_HANDLE TerminalDriver() const { return ImageDriverHandle(platform_, 1); }
  // The serial driver's child on a machine port; null when there is none.
  EFI_HANDLE SerialChild(size_t port) const;
  // The terminal on a controller with EFI_SERIAL_IO_PROTOCOL, when one is started.
  std::optional<StartedTerminal> TerminalOn(EFI_HANDLE serial_controller) const;
  // The terminal of a machine port, and every started terminal in port order.
  std::optional<StartedTerminal> Terminal(size_t port) const;
  std::vector<StartedTerminal> Terminals() const;

  // Taking the pieces down; each returns the first failure.
  EFI_STATUS TakeDownMachine();
  EFI_STATUS RemoveDebuggerPorts();
  EFI_STATUS RemoveAcpiSupport();

 private:
  Platform& platform_;
  // In this order, so that the destructor takes them down in the reverse one: the
  // machine first, the ACPI support last.
  std::unique_ptr<AcpiSupport> acpi_;
  std::vector<std::unique_ptr<DebuggerPort>> debuggers_;
  std::unique_ptr<Machine> machine_;
};

}  // namespace host
