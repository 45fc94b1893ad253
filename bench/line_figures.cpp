/*
 * Measures the serial driver's transmitter by booting the host build, letting the serial driver
 * alone bind one UART, and then reading the UART's own counters and line record. Each figure gets
 * a fresh SerialPort, so no reads, bytes or clock time carry over from the figure before. Both
 * printers follow the same order: check Ready, write once, call Finish so the tail leaves the
 * UART, then examine what the line received. A port that did not come up gives a "failed" line and
 * the run goes on.
 */
#include "bench/line_figures.h"

#include <cstdio>
#include <string>

#include "bench/console_stack.h"
#include "bench/uart_kinds.h"
#include "include/uefi/serial_io.h"
#include "platform/console_stack.h"
#include "platform/firmware/platform.h"
#include "platform/image_form.h"
#include "platform/pc_com_ports.h"

namespace bench {

namespace {

constexpr size_t kLongWriteBytes = 4096;
constexpr size_t kRateWriteBytes = 64;
constexpr uint64_t kNsPerUs = 1000;

const UINT64 kRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// One Super I/O port bound by the serial driver alone, programmed to the rate, 8N1,
// with the receive depth that turns a working FIFO on.
class SerialPort {
 public:
  SerialPort(host::UartKind kind, UINT64 baud) {
    if (EFI_ERROR(host::BootImage(platform_, host::ImageForm::HostBuild).status)) return;
    stack_.BuildMachine({host::ComPort(0, kind)});
    EFI_SERIAL_IO_PROTOCOL* io = ConnectSerialDriverAlone(platform_, stack_);
    // io_ is set only after the attributes are accepted, so Ready also vouches for the rate. The
    // timeout of 0 asks for the driver's default.
    if (io == nullptr || io->SetAttributes(io, baud, 16, 0, NoParity, 8, OneStopBit) != EFI_SUCCESS) return;
    io_ = io;
  }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  bool Ready() const { return io_ != nullptr; }
  host::Uart16550& Uart() { return stack_.machine().Port(0).Uart(); }
  host::Platform& Platform() { return platform_; }

  // Writes the bytes in one call; true when it reports them all sent.
  bool Write(std::string bytes) {
    // Write takes size as the length offered and hands it back as the length sent, so a short
    // write shows as a mismatch.
    UINTN size = bytes.size();
    return io_->Write(io_, &size, bytes.data()) == EFI_SUCCESS && size == bytes.size();
  }
  // Lets the UART send what it still holds.
  void Finish() { DrainTransmitter(platform_, Uart()); }

 private:
  host::Platform platform_;
  // Must stay below platform_: members are built in declaration order, and the stack is
  // constructed from the platform.
  host::ConsoleStack stack_{platform_};
  EFI_SERIAL_IO_PROTOCOL* io_ = nullptr;
};

std::string Bytes(size_t length) {
  std::string text;
  // Cycles through '!' (33) to '~' (126), so byte 94 is '!' again and no control character reaches
  // the line.
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('!' + i % 94);
  return text;
}

void PrintLongWrite(const UartCase& uart) {
  SerialPort port(uart.kind, 115200);
  if (!port.Ready()) {
    std::printf("long-write %s failed\n", uart.name);
    return;
  }
  // Starting the driver and setting attributes may already have read the LSR, so only the
  // difference from here counts.
  const uint64_t reads = port.Uart().Reads(host::uart::kLsr);
  const bool sent = port.Write(Bytes(kLongWriteBytes));
  // Taken before Finish, so that draining cannot add to the count. For instance, 8192 reads over
  // 4096 bytes print as 2.000.
  const uint64_t lsr_reads = port.Uart().Reads(host::uart::kLsr) - reads;
  port.Finish();
  const auto& line = port.Uart().Line().Received();
  std::printf("long-write %s %.3f %.2f%s\n", uart.name, static_cast<double>(lsr_reads) / kLongWriteBytes,
              LineBusyPercent(line, port.Uart().CharTimeNs()),
              sent && line.size() == kLongWriteBytes ? "" : " incomplete");
}

void PrintRate(const UartCase& uart, UINT64 baud) {
  SerialPort port(uart.kind, baud);
  if (!port.Ready()) {
    std::printf("rate %s %llu failed\n", uart.name, static_cast<unsigned long long>(baud));
    return;
  }
  const std::string bytes = Bytes(kRateWriteBytes);
  const uint64_t start_ns = port.Platform().NowNs();
  const bool sent = port.Write(bytes);
  port.Finish();
  host::SerialLine& line = port.Uart().Line();
  const bool arrived = sent && line.ReceivedText() == bytes;
  // From the call to the last byte's stop bit.
  const double us_per_byte =
      static_cast<double>(line.Received().back().time_ns - start_ns) / kNsPerUs / kRateWriteBytes;
  // The second figure is in character times: at 9600 baud 8N1 a character lasts about 1041.7 us,
  // so bytes sent back to back print close to 1.000.
  std::printf("rate %s %llu %.1f %.3f %s\n", uart.name, static_cast<unsigned long long>(baud), us_per_byte,
              us_per_byte * kNsPerUs / static_cast<double>(port.Uart().CharTimeNs()), arrived ? "yes" : "no");
}

}  // namespace

void PrintLineFigures() {
  for (const UartCase& uart : kUarts) PrintLongWrite(uart);
  for (const UartCase& uart : kUarts) {
    for (UINT64 baud : kRates) PrintRate(uart, baud);
  }
}

}  // namespace bench
