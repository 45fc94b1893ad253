#include "bench/console_stack.h"

#include "platform/firmware/setup_variable.h"
#include "platform/image_form.h"
#include "platform/pc_com_ports.h"

namespace bench {

namespace {

// Bounds the wait for the transmitter to send what it holds.
constexpr int kDrainCharacters = 64;

}  // namespace

ConsoleStack::ConsoleStack(host::UartKind kind) {
  if (EFI_ERROR(host::BootImage(platform_, host::ImageForm::HostBuild).status)) return;
  stack_.BuildMachine({host::ComPort(0, kind)});
  stack_.StoreSetup(host::SetupVariable{});
  stack_.ConnectAll();

  const std::optional<host::StartedTerminal> terminal = stack_.Terminal(0);
  if (!terminal) return;
  output_ = terminal->output;
  input_ = terminal->input;
  DrainLine();
}

EFI_SERIAL_IO_PROTOCOL* ConsoleStack::SerialIo() { return FirstSerialIo(platform_, stack_); }

EFI_SERIAL_IO_PROTOCOL* FirstSerialIo(host::Platform& platform, const host::ConsoleStack& stack) {
  EFI_HANDLE child = stack.SerialChild(0);
  if (child == nullptr) return nullptr;
  return static_cast<EFI_SERIAL_IO_PROTOCOL*>(platform.InterfaceOn(child, gEfiSerialIoProtocolGuid));
}

EFI_SERIAL_IO_PROTOCOL* ConnectSerialDriverAlone(host::Platform& platform, host::ConsoleStack& stack) {
  EFI_HANDLE controller = stack.machine().Port(0).Handle();
  if (platform.BootServices()->ConnectController(controller, nullptr, nullptr, FALSE) != EFI_SUCCESS) return nullptr;
  return FirstSerialIo(platform, stack);
}

void DrainTransmitter(host::Platform& platform, host::Uart16550& uart) {
  for (int i = 0; i < kDrainCharacters && uart.TransmitterPending() != 0; ++i) platform.AdvanceTime(uart.CharTimeNs());
}

uint64_t LineSpanNs(const std::vector<host::LineByte>& bytes, uint64_t char_ns) {
  return bytes.back().time_ns - bytes.front().time_ns + char_ns;
}

double LineBusyPercent(const std::vector<host::LineByte>& bytes, uint64_t char_ns) {
  return 100.0 * static_cast<double>(bytes.size() * char_ns) / static_cast<double>(LineSpanNs(bytes, char_ns));
}

void ConsoleStack::DrainLine() {
  Drain();
  Line().ClearReceived();
}

}  // namespace bench
