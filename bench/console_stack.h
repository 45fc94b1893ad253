// One serial console as firmware uses it at boot, for the benchmarks: the image
// loaded on a fresh host platform, one Super I/O COM port with a UART of the given
// kind, the platform's Setup variable, and both drivers connected to the port.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/console_stack.h"
#include "platform/firmware/platform.h"
#include "platform/machine.h"
#include "include/uefi/serial_io.h"
#include "include/uefi/simple_text_in.h"
#include "include/uefi/simple_text_out.h"

namespace bench {

// Runs virtual time on, a character time at a step, until the UART has sent
// everything it holds.
void DrainTransmitter(host::Platform& platform, host::Uart16550& uart);

// The time from the first byte's start bit to the last byte's stop bit; bytes holds
// at least one.
uint64_t LineSpanNs(const std::vector<host::LineByte>& bytes, uint64_t char_ns);
// Share of that time in which the line carried a byte, in percent.
double LineBusyPercent(const std::vector<host::LineByte>& bytes, uint64_t char_ns);

// The Serial I/O protocol of the serial driver's child on the stack's first port;
// nullptr when there is none.
EFI_SERIAL_IO_PROTOCOL* FirstSerialIo(host::Platform& platform, const host::ConsoleStack& stack);
// Connects the serial port driver alone to the stack's first port (not recursively,
// so no terminal starts on its child) and returns the child's Serial I/O protocol;
// nullptr when the connect or the child fails.
EFI_SERIAL_IO_PROTOCOL* ConnectSerialDriverAlone(host::Platform& platform, host::ConsoleStack& stack);

class ConsoleStack {
 public:
  explicit ConsoleStack(host::UartKind kind);
  ConsoleStack(const ConsoleStack&) = delete;
  ConsoleStack& operator=(const ConsoleStack&) = delete;

  bool Ready() const { return output_ != nullptr && input_ != nullptr; }
  host::Platform& Platform() { return platform_; }
  host::Uart16550& Uart() { return stack_.machine().Port(0).Uart(); }
  host::SerialLine& Line() { return stack_.machine().Port(0).Line(); }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Output() { return output_; }
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* Input() { return input_; }
  // The Serial I/O protocol the terminal writes through.
  EFI_SERIAL_IO_PROTOCOL* SerialIo();

  // Lets the UART send everything it holds.
  void Drain() { DrainTransmitter(platform_, Uart()); }
  // Drains, then forgets what the far end received.
  void DrainLine();

 private:
  host::Platform platform_;
  host::ConsoleStack stack_{platform_};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* output_ = nullptr;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* input_ = nullptr;
};

}  // namespace bench
