/*
 * Brings up a simulated serial console and finds its text protocols. The constructor loads the
 * image, builds a machine with one port, connects the drivers, then follows the child handles from
 * the port through the serial driver to the terminal driver. A step that fails its check returns
 * early and leaves the protocol pointers null, which Ready reports.
 */
#include "bench/console_stack.h"

#include "platform/firmware/setup_variable.h"
#include "include/uefi/serial_io.h"
#include "serial/serial_driver.h"
#include "terminal/terminal_driver.h"

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

namespace bench {

namespace {

// Bounds the wait for the transmitter to send what it holds.
constexpr int kDrainCharacters = 64;

}  // namespace

ConsoleStack::ConsoleStack(host::UartKind kind) {
  // machine_ does not exist yet on this return, so Uart and Line may be used only once Ready is
  // true.
  if (EFI_ERROR(platform_.LoadImage(_ModuleEntryPoint))) return;
  host::SuperIoPort port;
  port.uid = 0;
  port.io = 0x3F8;
  port.irq = 4;
  port.uart = kind;
  machine_ = std::make_unique<host::Machine>(platform_, std::vector<host::PortDescription>{port});
  host::SetupVariable setup;
  // Stored before ConnectAll so that the variable is there when the drivers start.
  setup.Store(platform_.Variables());
  machine_->ConnectAll();

  const auto serial = platform_.ChildrenOf(machine_->Port(0).Handle(), gSerialDriverBinding.DriverBindingHandle);
  if (serial.empty()) return;
  const auto terminal = platform_.ChildrenOf(serial.front(), gTerminalDriverBinding.DriverBindingHandle);
  if (terminal.empty()) return;
  output_ = static_cast<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*>(
      platform_.InterfaceOn(terminal.front(), gEfiSimpleTextOutProtocolGuid));
  input_ = static_cast<EFI_SIMPLE_TEXT_INPUT_PROTOCOL*>(
      platform_.InterfaceOn(terminal.front(), gEfiSimpleTextInProtocolGuid));
  DrainLine();
}

ConsoleStack::~ConsoleStack() {
  if (machine_) machine_->Teardown();
}

void ConsoleStack::DrainLine() {
  host::Uart16550& uart = Uart();
  for (int i = 0; i < kDrainCharacters && uart.TransmitterPending() != 0; ++i) platform_.AdvanceTime(uart.CharTimeNs());
  Line().ClearReceived();
}

}  // namespace bench
