// A serial port that a debug agent shares with the console: the agent publishes it
// itself, on a handle whose device path begins with a hardware vendor node carrying
// the serial I/O protocol's GUID (and the agent's port number), then a UART node.
// Its serial I/O protocol is the agent's own: bytes written go to a far end that a
// test reads at once, and the far end's bytes are handed out by Read. The line
// settings are only recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "include/uefi/boot_services.h"
#include "include/uefi/serial_io.h"

namespace host {

class DebuggerPort {
 public:
  // Ports of one agent differ by their number.
  explicit DebuggerPort(EFI_BOOT_SERVICES* bs, uint8_t number = 0);
  ~DebuggerPort();  // must go before its Platform
  DebuggerPort(const DebuggerPort&) = delete;
  DebuggerPort& operator=(const DebuggerPort&) = delete;

  EFI_STATUS Install();
  EFI_STATUS Uninstall();
  EFI_HANDLE Handle() const { return handle_; }
  EFI_SERIAL_IO_PROTOCOL* Protocol() { return &interface_.protocol; }
  const EFI_DEVICE_PATH_PROTOCOL* DevicePath() const {
    return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path_.data());
  }

  // The far end: what it types, and what it has been sent.
  void Send(std::string_view bytes) { incoming_.insert(incoming_.end(), bytes.begin(), bytes.end()); }
  const std::string& Sent() const { return sent_; }
  void ClearSent() { sent_.clear(); }

  size_t SetAttributesCalls() const { return set_attributes_calls_; }
  size_t SetControlCalls() const { return set_control_calls_; }

 private:
  static constexpr UINT32 kSignature = 0x50474244;  // "DBGP": not the serial driver's mark

  struct Interface {
    EFI_SERIAL_IO_PROTOCOL protocol;  // first: the interface pointer is the record
    UINT32 signature;
    DebuggerPort* owner;
  };
  static DebuggerPort& From(EFI_SERIAL_IO_PROTOCOL* This);
  static EFI_STATUS EFIAPI Reset(EFI_SERIAL_IO_PROTOCOL* This);
  static EFI_STATUS EFIAPI SetAttributes(EFI_SERIAL_IO_PROTOCOL* This, UINT64 BaudRate, UINT32 ReceiveFifoDepth,
                                         UINT32 Timeout, EFI_PARITY_TYPE Parity, UINT8 DataBits,
                                         EFI_STOP_BITS_TYPE StopBits);
  static EFI_STATUS EFIAPI SetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32 Control);
  static EFI_STATUS EFIAPI GetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32* Control);
  static EFI_STATUS EFIAPI Write(EFI_SERIAL_IO_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);
  static EFI_STATUS EFIAPI Read(EFI_SERIAL_IO_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);

  EFI_BOOT_SERVICES* bs_;
  std::vector<uint8_t> path_;
  EFI_SERIAL_IO_MODE mode_{};
  Interface interface_{};
  EFI_HANDLE handle_ = nullptr;
  std::deque<uint8_t> incoming_;
  std::string sent_;
  size_t set_attributes_calls_ = 0;
  size_t set_control_calls_ = 0;
};

}  // namespace host
