// The hardware vendor node that names one port of a PCI serial card in a device path.
#pragma once

#include "include/uefi/base.h"
#include "include/uefi/device_path.h"

inline constexpr EFI_GUID gPciSerialPortNodeGuid = {
    0x32D1497B, 0x288C, 0x440A, {0x9F, 0xC3, 0x65, 0x1A, 0x14, 0xEF, 0xC7, 0xB4}};
inline constexpr const EFI_GUID& PCI_SERIAL_PORT_NODE_GUID = gPciSerialPortNodeGuid;

#pragma pack(push, 1)

// Type HARDWARE_DEVICE_PATH, sub-type HW_VENDOR_DP; the low byte of each location value.
struct PCI_SERIAL_PORT_DEVICE_PATH {
  VENDOR_DEVICE_PATH Vendor;
  UINT8 Bus;
  UINT8 Device;
  UINT8 Function;
  UINT8 Port;
};

#pragma pack(pop)

static_assert(sizeof(PCI_SERIAL_PORT_DEVICE_PATH) == 24);
static_assert(offsetof(PCI_SERIAL_PORT_DEVICE_PATH, Bus) == 20);
static_assert(offsetof(PCI_SERIAL_PORT_DEVICE_PATH, Port) == 23);
