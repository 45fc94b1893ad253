// The serial I/O targets' scenario: every member of a bound UART's protocol called
// with any arguments in any order: Reset, SetAttributes with any rate, depth,
// timeout, parity, data and stop bits, SetControl with any bits, GetControl, Write
// and Read of any length (a null buffer among them), while the far end sends, time
// passes and its modem lines change.
//
// What comes back is checked, not only that nothing crashed: every Write and Read
// reports a count that fits its status, and, where the transmitter always empties
// (serial_io), the far end has received exactly the bytes that the Writes reported
// sent while neither loopback was on, in the order they were written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/fuzz/harness/fuzz_choices.h"

namespace fuzz_serial_io {

using fuzz::FuzzInput;
using fuzz::FuzzMachine;

inline constexpr uint64_t kBauds[] = {0, 50, 300, 9600, 19200, 38400, 57600, 115200, 230400, 1843200, 7, UINT64_MAX};
inline constexpr UINT32 kDepths[] = {0, 1, 2, 14, 15, 16, 17, 64};
inline constexpr UINT32 kTimeouts[] = {0, 1, 1000, 1000000, 100000000, 100000001};
inline constexpr size_t kMaxTransfer = 40;

class Scenario {
 public:
  // With stalls set, the far end may drop CTS and the transmitter may stall.
  Scenario(FuzzMachine& m, FuzzInput& in, bool stalls) : m_(m), in_(in), stalls_(stalls) {}

  void Run() {
    port_ = in_.U8() % fuzz::kPortCount;
    m_.ConnectSerialOnly(port_);
    EFI_HANDLE child = m_.SerialChild(port_);
    if (child == nullptr) return;
    io_ = static_cast<EFI_SERIAL_IO_PROTOCOL*>(m_.platform().InterfaceOn(child, gEfiSerialIoProtocolGuid));
    while (!in_.Done()) Step();
    m_.Uart(port_).SetTransmitterStuck(false);
    if (!stalls_) CheckFarEnd();
  }

 private:
  template <class T, size_t N>
  T PickOrAny(const T (&table)[N], T any) {
    return in_.Bool() ? in_.Pick(table) : any;
  }

  void Step() {
    switch (in_.U8() % 10) {
      case 0:
        io_->Reset(io_);
        break;
      case 1: {
        const UINT64 baud = PickOrAny(kBauds, static_cast<UINT64>(in_.U64()));
        const UINT32 depth = PickOrAny(kDepths, static_cast<UINT32>(in_.U32()));
        const UINT32 timeout = PickOrAny(kTimeouts, static_cast<UINT32>(in_.U32()));
        const auto parity = static_cast<EFI_PARITY_TYPE>(in_.U8() % 7);
        const UINT8 data_bits = in_.U8() % 10;
        const auto stop_bits = static_cast<EFI_STOP_BITS_TYPE>(in_.U8() % 5);
        io_->SetAttributes(io_, baud, depth, timeout, parity, data_bits, stop_bits);
        break;
      }
      case 2:
        io_->SetControl(io_, in_.Bool() ? in_.U32() : static_cast<UINT32>(in_.U16()));
        break;
      case 3: {
        UINT32 control = 0;
        io_->GetControl(io_, &control);
        break;
      }
      case 4:
      case 5: {
        std::vector<uint8_t> bytes = in_.Bytes(kMaxTransfer);
        UINTN size = bytes.size();
        const bool null_buffer = in_.U8() == 0xFF;
        const UINT32 control = io_->Mode->ControlMask;
        const EFI_STATUS status = io_->Write(io_, &size, null_buffer ? nullptr : bytes.data());
        CheckWrite(bytes, null_buffer, control, status, size);
        break;
      }
      case 6: {
        // Exactly the buffer asked for, so a read past it is caught.
        std::vector<uint8_t> buffer(in_.U8() % kMaxTransfer);
        UINTN size = buffer.size();
        const EFI_STATUS status = io_->Read(io_, &size, buffer.empty() ? nullptr : buffer.data());
        CheckRead(buffer.size(), status, size);
        break;
      }
      case 7: {
        const uint64_t gap = fuzz::PickGapNs(in_);
        std::vector<uint8_t> bytes = in_.Bytes(kMaxTransfer);
        m_.Line(port_).SendAt(m_.platform().NowNs() + gap, std::span<const uint8_t>(bytes));
        break;
      }
      case 8:
        m_.platform().AdvanceTime(fuzz::PickGapNs(in_));
        break;
      default: {
        // The far end's DSR and DCD; with stalls, its CTS and a stalled transmitter.
        const uint8_t what = in_.U8();
        const bool on = (what & 0x10) != 0;
        switch (what % (stalls_ ? 4 : 2)) {
          case 0: m_.Line(port_).SetDsr(on); break;
          case 1: m_.Line(port_).SetDcd(on); break;
          case 2: m_.Line(port_).SetCts(on); break;
          default: m_.Uart(port_).SetTransmitterStuck(on); break;
        }
        break;
      }
    }
  }

  [[noreturn]] static void Wrong(const char* what, UINTN requested, EFI_STATUS status, UINTN size) {
    std::fprintf(stderr, "serial I/O: %s (asked %zu, status %#llx, count %zu)\n", what, static_cast<size_t>(requested),
                 static_cast<unsigned long long>(status), static_cast<size_t>(size));
    std::abort();
  }

  // A Write's count fits its status; what it sent without loopback is owed to the far end.
  void CheckWrite(const std::vector<uint8_t>& bytes, bool null_buffer, UINT32 control, EFI_STATUS status,
                  UINTN size) {
    const UINTN requested = bytes.size();
    if (size > requested) Wrong("Write reports more bytes than it was given", requested, status, size);
    if (requested == 0 && (status != EFI_SUCCESS || size != 0)) Wrong("empty Write", requested, status, size);
    if (requested != 0 && null_buffer && status != EFI_DEVICE_ERROR) Wrong("Write from no buffer", requested, status, size);
    if (status == EFI_DEVICE_ERROR && size != 0 && !(null_buffer && size == requested)) {
      Wrong("a Write that failed reports bytes sent", requested, status, size);
    }
    const bool hardware_loopback = (control & EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE) != 0;
    const bool software_loopback = (control & EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE) != 0;
    // With the transmitter always emptying, only a loopback sends less than asked.
    if (!stalls_ && !hardware_loopback && !software_loopback && status == EFI_SUCCESS && size != requested) {
      Wrong("a Write that succeeded sent fewer bytes than asked", requested, status, size);
    }
    if (!EFI_ERROR(status) && !hardware_loopback && !software_loopback && !null_buffer) {
      far_end_owed_.insert(far_end_owed_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    }
  }

  // A Read's count fits its status.
  static void CheckRead(UINTN requested, EFI_STATUS status, UINTN size) {
    if (size > requested) Wrong("Read reports more bytes than it was given room for", requested, status, size);
    if (status == EFI_SUCCESS && size != requested) Wrong("a Read that succeeded is short", requested, status, size);
    if (status == EFI_TIMEOUT && size >= requested) Wrong("a Read that timed out is whole", requested, status, size);
    if (status == EFI_DEVICE_ERROR && size != 0) Wrong("a Read that failed reports bytes", requested, status, size);
  }

  // Once the transmitter has had the time to empty, the far end holds exactly the
  // bytes owed to it.
  void CheckFarEnd() {
    m_.platform().AdvanceTime(fuzz::kMs);
    m_.Uart(port_).Sync();
    const std::vector<uint8_t> received = m_.Line(port_).ReceivedBytes();
    if (received == far_end_owed_) return;
    size_t at = 0;
    while (at < received.size() && at < far_end_owed_.size() && received[at] == far_end_owed_[at]) ++at;
    std::fprintf(stderr, "serial I/O: the far end received %zu bytes, the Writes reported %zu sent; first difference at %zu\n",
                 received.size(), far_end_owed_.size(), at);
    std::abort();
  }

  FuzzMachine& m_;
  FuzzInput& in_;
  bool stalls_;
  size_t port_ = 0;
  EFI_SERIAL_IO_PROTOCOL* io_ = nullptr;
  std::vector<uint8_t> far_end_owed_;
};

}  // namespace fuzz_serial_io
