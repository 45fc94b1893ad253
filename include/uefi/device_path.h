// Device-path nodes: the generic node header and the node kinds this image builds
// or recognises.
#pragma once

#include "include/uefi/base.h"

inline constexpr EFI_GUID gEfiDevicePathProtocolGuid = {
    0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

// Node types and sub-types.
inline constexpr UINT8 HARDWARE_DEVICE_PATH = 0x01;
inline constexpr UINT8 HW_PCI_DP = 0x01;
inline constexpr UINT8 HW_PCCARD_DP = 0x02;
inline constexpr UINT8 HW_MEMMAP_DP = 0x03;
inline constexpr UINT8 HW_VENDOR_DP = 0x04;
inline constexpr UINT8 HW_CONTROLLER_DP = 0x05;

inline constexpr UINT8 ACPI_DEVICE_PATH = 0x02;
inline constexpr UINT8 ACPI_DP = 0x01;
inline constexpr UINT8 ACPI_EXTENDED_DP = 0x02;
inline constexpr UINT8 ACPI_ADR_DP = 0x03;

inline constexpr UINT8 MESSAGING_DEVICE_PATH = 0x03;
inline constexpr UINT8 MSG_USB_DP = 0x05;
inline constexpr UINT8 MSG_VENDOR_DP = 0x0A;
inline constexpr UINT8 MSG_UART_DP = 0x0E;

inline constexpr UINT8 MEDIA_DEVICE_PATH = 0x04;
inline constexpr UINT8 BBS_DEVICE_PATH = 0x05;

inline constexpr UINT8 END_DEVICE_PATH_TYPE = 0x7F;
inline constexpr UINT8 END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xFF;
inline constexpr UINT8 END_INSTANCE_DEVICE_PATH_SUBTYPE = 0x01;
inline constexpr UINT16 END_DEVICE_PATH_LENGTH = 4;

// Compressed EISA identifier of a PNP device: "PNP" in the low 16 bits, the
// product number in the high 16 bits.
inline constexpr UINT32 PNP_EISA_ID_CONST = 0x41D0;
constexpr UINT32 EISA_PNP_ID(UINT32 ProductId) { return (ProductId << 16) | PNP_EISA_ID_CONST; }
static_assert(EISA_PNP_ID(0x0501) == 0x050141D0);

// Flow control of a UART, described by a vendor messaging node behind the UART node.
inline constexpr EFI_GUID DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL = {
    0x37499A9D, 0x542F, 0x4C89, {0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4}};
inline constexpr const EFI_GUID& gEfiUartFlowControlDevicePathGuid =
    DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL;
inline constexpr UINT32 UART_FLOW_CONTROL_HARDWARE = 0x00000001;
inline constexpr UINT32 UART_FLOW_CONTROL_XON_XOFF = 0x00000002;

// Nodes are byte-packed and may lie at any address inside a path.
#pragma pack(push, 1)

struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2];  // whole node, header included, low byte first
};

struct ACPI_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 HID;
  UINT32 UID;
};

struct PCI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Function;
  UINT8 Device;
};

struct VENDOR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
};

struct UART_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UINT64 BaudRate;
  UINT8 DataBits;
  UINT8 Parity;
  UINT8 StopBits;
};

struct UART_FLOW_CONTROL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
  UINT32 FlowControlMap;
};

#pragma pack(pop)

static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);
static_assert(alignof(EFI_DEVICE_PATH_PROTOCOL) == 1);
static_assert(sizeof(ACPI_HID_DEVICE_PATH) == 12);
static_assert(offsetof(ACPI_HID_DEVICE_PATH, HID) == 4);
static_assert(offsetof(ACPI_HID_DEVICE_PATH, UID) == 8);
static_assert(sizeof(PCI_DEVICE_PATH) == 6);
static_assert(offsetof(PCI_DEVICE_PATH, Function) == 4);
static_assert(offsetof(PCI_DEVICE_PATH, Device) == 5);
static_assert(sizeof(VENDOR_DEVICE_PATH) == 20);
static_assert(offsetof(VENDOR_DEVICE_PATH, Guid) == 4);
static_assert(sizeof(UART_DEVICE_PATH) == 19);
static_assert(offsetof(UART_DEVICE_PATH, Reserved) == 4);
static_assert(offsetof(UART_DEVICE_PATH, BaudRate) == 8);
static_assert(offsetof(UART_DEVICE_PATH, DataBits) == 16);
static_assert(offsetof(UART_DEVICE_PATH, Parity) == 17);
static_assert(offsetof(UART_DEVICE_PATH, StopBits) == 18);
static_assert(sizeof(UART_FLOW_CONTROL_DEVICE_PATH) == 24);
static_assert(offsetof(UART_FLOW_CONTROL_DEVICE_PATH, Guid) == 4);
static_assert(offsetof(UART_FLOW_CONTROL_DEVICE_PATH, FlowControlMap) == 20);

// The node length is read and written as two bytes, so a node at any address works.
constexpr UINT16 NodeLength(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return static_cast<UINT16>(Node->Length[0] | (Node->Length[1] << 8));
}

constexpr void SetNodeLength(EFI_DEVICE_PATH_PROTOCOL* Node, UINT16 Length) {
  Node->Length[0] = static_cast<UINT8>(Length & 0xFF);
  Node->Length[1] = static_cast<UINT8>(Length >> 8);
}
