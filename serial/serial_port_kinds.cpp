#include "serial/serial_port_kinds.h"

#include "include/uefi/pci_io.h"
#include "include/uefi/platform_serial_port.h"
#include "include/uefi/super_io.h"

namespace {

// In SERIAL_PORT_KIND order.
constexpr SERIAL_PORT_KIND_ROW SerialPortKindTable[SerialPortKindCount] = {
    // Super I/O UART
    {&gSuperIoLogicalDeviceProtocolGuid, RegisterAccessIoPort, TRUE, TRUE},
    // platform-described port
    {&gPlatformSerialPortProtocolGuid, RegisterAccessIoPortOrMemory, TRUE, FALSE},
    // platform-described port of a PCI serial card
    {&gPlatformSerialPortProtocolGuid, RegisterAccessIoPortOrMemory, TRUE, FALSE},
    // PCI serial controller
    {&gEfiPciIoProtocolGuid, RegisterAccessPciBar, FALSE, FALSE},
};

}  // namespace

const SERIAL_PORT_KIND_ROW& KindOf(const SERIAL_PORT_DEVICE* Device) { return SerialPortKindTable[Device->Kind]; }
