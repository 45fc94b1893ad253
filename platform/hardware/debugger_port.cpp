/*
 * Publishes a serial I/O protocol whose far end is a pair of in-memory buffers. The constructor
 * builds the device path and fills the protocol table, and Install then registers both on a new
 * handle. Firmware calls arrive at static functions, which find their object through From and work
 * on its buffers, mode and call counters. Bytes queued by Send come out through Read, and bytes
 * given to Write collect for Sent.
 */
#include "platform/hardware/debugger_port.h"

#include <cstring>

#include "include/uefi/device_path.h"

namespace host {

namespace {

constexpr UINT64 kAgentBaudRate = 115200;
constexpr UINT8 kAgentDataBits = 8;
constexpr UINT32 kAgentTimeout = 1000000;

// The node is taken by value, so its header is filled in on a copy. sizeof(Node) becomes the
// node's length, so a node type must have no padding.
template <typename Node>
void AppendNode(std::vector<uint8_t>& path, Node node, UINT8 type, UINT8 sub_type) {
  node.Header.Type = type;
  node.Header.SubType = sub_type;
  SetNodeLength(&node.Header, sizeof(Node));
  const auto* bytes = reinterpret_cast<const uint8_t*>(&node);
  path.insert(path.end(), bytes, bytes + sizeof(Node));
}

#pragma pack(push, 1)
// Packed, the node is 4 + 16 + 1 = 21 bytes. Trailing padding would be counted in its length and
// end up in the path.
struct AGENT_PORT_NODE {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
  UINT8 Number;
};
#pragma pack(pop)

std::vector<uint8_t> AgentPortPath(uint8_t number) {
  std::vector<uint8_t> path;
  AGENT_PORT_NODE vendor{};
  vendor.Guid = gEfiSerialIoProtocolGuid;
  vendor.Number = number;
  AppendNode(path, vendor, HARDWARE_DEVICE_PATH, HW_VENDOR_DP);
  UART_DEVICE_PATH uart{};
  uart.BaudRate = kAgentBaudRate;
  uart.DataBits = kAgentDataBits;
  uart.Parity = NoParity;
  uart.StopBits = OneStopBit;
  AppendNode(path, uart, MESSAGING_DEVICE_PATH, MSG_UART_DP);
  // The end node is written as its four raw bytes: type, subtype, then the length with its low
  // byte first.
  path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, END_DEVICE_PATH_LENGTH, 0});
  return path;
}

}  // namespace

// The protocol table points at mode_ and the record points back at this object, so the object must
// stay at one address; its copy operations are deleted for that reason.
DebuggerPort::DebuggerPort(EFI_BOOT_SERVICES* bs, uint8_t number) : bs_(bs), path_(AgentPortPath(number)) {
  mode_.Timeout = kAgentTimeout;
  mode_.BaudRate = kAgentBaudRate;
  mode_.ReceiveFifoDepth = 1;
  mode_.DataBits = kAgentDataBits;
  mode_.Parity = NoParity;
  mode_.StopBits = OneStopBit;
  interface_.protocol = {EFI_SERIAL_IO_PROTOCOL_REVISION, Reset, SetAttributes, SetControl, GetControl, Write, Read,
                         &mode_};
  interface_.signature = kSignature;
  interface_.owner = this;
}

DebuggerPort::~DebuggerPort() { Uninstall(); }

EFI_STATUS DebuggerPort::Install() {
  // The registered interfaces are pointers into this object, so path_ must not be changed or
  // reallocated while they are installed.
  return bs_->InstallMultipleProtocolInterfaces(&handle_, &gEfiDevicePathProtocolGuid, path_.data(),
                                                &gEfiSerialIoProtocolGuid, &interface_.protocol, nullptr);
}

EFI_STATUS DebuggerPort::Uninstall() {
  if (handle_ == nullptr) return EFI_SUCCESS;
  const EFI_STATUS status = bs_->UninstallMultipleProtocolInterfaces(
      handle_, &gEfiDevicePathProtocolGuid, path_.data(), &gEfiSerialIoProtocolGuid, &interface_.protocol, nullptr);
  // The handle is cleared only on success, so a refused uninstall can be tried again. After a
  // success, the call from the destructor does nothing.
  if (!EFI_ERROR(status)) handle_ = nullptr;
  return status;
}

// Works because protocol is the first member of Interface, so both share an address. The pointer
// must be one that a DebuggerPort published.
DebuggerPort& DebuggerPort::From(EFI_SERIAL_IO_PROTOCOL* This) { return *reinterpret_cast<Interface*>(This)->owner; }

EFI_STATUS EFIAPI DebuggerPort::Reset(EFI_SERIAL_IO_PROTOCOL*) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI DebuggerPort::SetAttributes(EFI_SERIAL_IO_PROTOCOL* This, UINT64 BaudRate, UINT32 ReceiveFifoDepth,
                                              UINT32 Timeout, EFI_PARITY_TYPE Parity, UINT8 DataBits,
                                              EFI_STOP_BITS_TYPE StopBits) {
  DebuggerPort& self = From(This);
  ++self.set_attributes_calls_;
  // A zero or Default argument keeps the present value: a call with BaudRate 0 and DataBits 7
  // changes the data bits and leaves the speed alone.
  if (BaudRate != 0) self.mode_.BaudRate = BaudRate;
  if (ReceiveFifoDepth != 0) self.mode_.ReceiveFifoDepth = ReceiveFifoDepth;
  if (Timeout != 0) self.mode_.Timeout = Timeout;
  if (Parity != DefaultParity) self.mode_.Parity = Parity;
  if (DataBits != 0) self.mode_.DataBits = DataBits;
  if (StopBits != DefaultStopBits) self.mode_.StopBits = StopBits;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DebuggerPort::SetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32 Control) {
  DebuggerPort& self = From(This);
  ++self.set_control_calls_;
  // The mask is stored whole without checking its bits. GetControl does not read it back; it
  // reports the line state instead.
  self.mode_.ControlMask = Control;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DebuggerPort::GetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  DebuggerPort& self = From(This);
  *Control = EFI_SERIAL_OUTPUT_BUFFER_EMPTY | EFI_SERIAL_CLEAR_TO_SEND | EFI_SERIAL_DATA_SET_READY;
  // Output counts as empty at any time because Write finishes at once; only the input flag depends
  // on what is queued.
  if (self.incoming_.empty()) *Control |= EFI_SERIAL_INPUT_BUFFER_EMPTY;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DebuggerPort::Write(EFI_SERIAL_IO_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) {
  if (BufferSize == nullptr || (*BufferSize != 0 && Buffer == nullptr)) return EFI_INVALID_PARAMETER;
  // Everything is accepted in one go, so *BufferSize already holds the number of bytes written.
  From(This).sent_.append(static_cast<const char*>(Buffer), *BufferSize);
  return EFI_SUCCESS;
}

// Hands out what the far end typed; fewer bytes than asked for end in EFI_TIMEOUT.
EFI_STATUS EFIAPI DebuggerPort::Read(EFI_SERIAL_IO_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) {
  if (BufferSize == nullptr || (*BufferSize != 0 && Buffer == nullptr)) return EFI_INVALID_PARAMETER;
  DebuggerPort& self = From(This);
  auto* out = static_cast<uint8_t*>(Buffer);
  UINTN count = 0;
  while (count < *BufferSize && !self.incoming_.empty()) {
    out[count++] = self.incoming_.front();
    self.incoming_.pop_front();
  }
  // With 3 bytes queued and 8 asked for, the caller gets 3 and EFI_TIMEOUT without any waiting.
  // Asking for 0 bytes succeeds.
  const bool all = count == *BufferSize;
  *BufferSize = count;
  return all ? EFI_SUCCESS : EFI_TIMEOUT;
}

}  // namespace host
