// The names the serial driver gives its ports: "COM1", "COM2", ... in the order the
// ports start, and formatted names for the ports of PCI serial cards and controllers.
#pragma once

#include "include/uefi/base.h"

// The names "COM1" to "COM10" are constants of the image.
inline constexpr UINTN COM_NAME_TABLE_ENTRIES = 10;

// The next COM name. The first ten are the image's constants; from the eleventh on the
// name is a pool string. Null when that string cannot be allocated.
const CHAR16* NextComName();

// "COM (Pci DevX, FuncX, PortX)" for one port of a PCI serial card, and
// "COM (Pci DevX, FuncX)" for a PCI serial controller; pool strings, null when the
// pool is exhausted.
const CHAR16* FormatPciCardPortName(UINTN Device, UINTN Function, UINTN Port);
const CHAR16* FormatPciControllerName(UINTN Device, UINTN Function);

// Releases a name when it is a pool string; table names stay.
VOID FreeSerialPortName(const CHAR16* Name);
