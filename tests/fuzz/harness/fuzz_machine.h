// The one machine of a fuzz target's process: a platform with the image loaded and
// four Super I/O serial ports (COM1 to COM4, UIDs 0 to 3, 16550A UARTs), built once
// and taken back to the same state before every input, so that an input costs what
// it drives and not a whole boot.
//
//   fuzz::Run([&](fuzz::FuzzMachine& m) {   // the machine, back at its checkpoint
//     m.StoreSetup(setup);
//     m.Connect(0);
//     auto com1 = m.TerminalOf(0);
//     ...
//   });                                     // both drivers stopped everywhere, and
//                                           // nothing may be left live
//
// At the checkpoint the Setup variable redirects every port as a VT100+ terminal at
// 115200 baud; an input may store another.
//
// The checkpoint is the moment just after the image's entry returned: the image's
// state section and the contents of every pool block then live are saved, and put
// back for the next input once the input has stopped every driver and released
// everything it made. Only an input that ends in a reset, or leaves what a rewind
// cannot undo, makes the next input start from a rebuilt machine: the platform frees
// the records of closed events, handles without protocols and dropped protocol-notify
// registrations, so one machine serves the whole process.
//
// Whatever an input leaves live after both drivers stopped (pool blocks, events,
// handles) and any double free is a finding: the harness reports it and aborts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "include/uefi/key_position_input.h"
#include "include/uefi/serial_io.h"
#include "include/uefi/simple_text_in.h"
#include "include/uefi/simple_text_in_ex.h"
#include "include/uefi/simple_text_out.h"
#include "platform/console_stack.h"
#include "platform/firmware/acpi_support.h"
#include "platform/firmware/platform.h"
#include "platform/firmware/setup_variable.h"
#include "platform/hardware/debugger_port.h"
#include "platform/machine.h"
#include "tests/fixture/terminal_child.h"

namespace fuzz {

inline constexpr size_t kPortCount = 4;
inline constexpr uint64_t kMs = 1'000'000;  // virtual time in ns

// A terminal's child handle, the protocols on it and the port beneath.
struct Terminal : TerminalChild {
  EFI_SERIAL_IO_PROTOCOL* serial_io = nullptr;  // the port beneath, when it is a UART's
};

// How the UARTs' lines keep time during an input.
enum class LineSpeed {
  // 64 times the programmed rate: a character in about a microsecond at 115200 baud,
  // the image's polling step, so the line keeps its timing relative to the one-second
  // escape timeout and the 50 ms timers.
  kScaled,
  // Every character in a small fraction of the polling step, at any programmed rate:
  // a transmitter the image waits on has drained by its next look. For targets where
  // the byte timing is not what is fuzzed.
  kDrainsAtOnce,
};

class FuzzMachine {
 public:
  FuzzMachine();
  ~FuzzMachine();

  // The checkpoint, rebuilding first when needed, with the lines at this speed.
  void Begin(LineSpeed speed);
  // Removes what the input added, stops both drivers everywhere and checks that
  // nothing is left.
  void End();
  // The input ended abruptly (a reset): rebuild before the next one.
  void Abandon();

  host::Platform& platform() { return *platform_; }
  EFI_BOOT_SERVICES* bs() { return platform_->BootServices(); }
  host::Machine& machine() { return stack_->machine(); }
  host::SerialLine& Line(size_t port) { return machine().Port(port).Line(); }
  host::Uart16550& Uart(size_t port) { return machine().Port(port).Uart(); }

  void StoreSetup(const host::SetupVariable& setup) { stack_->StoreSetup(setup); }
  // Setup with exactly these bytes, or removed when bytes is null.
  void StoreSetupBytes(const std::vector<uint8_t>* bytes, uint32_t attributes);

  EFI_STATUS Connect(size_t port) { return machine().Connect(port); }
  EFI_STATUS ConnectSerialOnly(size_t port);
  EFI_HANDLE SerialChild(size_t port);
  std::optional<Terminal> TerminalOn(EFI_HANDLE serial_controller);
  std::optional<Terminal> TerminalOf(size_t port);
  EFI_HANDLE SerialDriver() const;
  EFI_HANDLE TerminalDriver() const;

  // Pieces an input may add; End takes them away again.
  host::AcpiSupport& AddAcpiSupport();
  host::DebuggerPort& AddDebuggerPort();
  // A handle with these protocols, uninstalled (after a disconnect) at End.
  EFI_HANDLE AddHandle(const std::vector<host::ProtocolPair>& protocols);
  // Bytes (a device path, a resource list) that must stay where they are until the
  // input ends; the copy is freed after everything was stopped.
  uint8_t* Keep(std::vector<uint8_t> bytes);

 private:
  struct SavedBlock {
    const void* address;
    std::vector<uint8_t> bytes;
  };
  struct AddedHandle {
    EFI_HANDLE handle;
    std::vector<host::ProtocolPair> protocols;
  };

  void Build();
  void Discard();
  bool Rewind();
  void StopEverything();
  void CheckNothingLeft();

  std::unique_ptr<host::Platform> platform_;
  std::unique_ptr<host::ConsoleStack> stack_;
  std::vector<AddedHandle> added_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> kept_;

  std::vector<uint8_t> image_state_;
  std::vector<SavedBlock> blocks_;
  host::VariableStore variables_;
  size_t handle_count_ = 0;
  size_t event_count_ = 0;
  bool dirty_ = true;
};

// The process's machine.
FuzzMachine& Machine();

// Runs one input's scenario on the machine. A system reset (the reset sequence on
// the line) ends the scenario as it ends a boot; any other exception the platform
// throws (a hang, a misuse of the firmware) is a finding.
template <class Scenario>
void Run(Scenario&& scenario, LineSpeed speed = LineSpeed::kScaled) {
  FuzzMachine& machine = Machine();
  machine.Begin(speed);
  bool reset = false;
  try {
    scenario(machine);
  } catch (const host::SystemReset&) {
    reset = true;
  }
  if (reset) {
    machine.Abandon();
  } else {
    machine.End();
  }
}

}  // namespace fuzz
