// The serial port inventory variables the image keeps, as the host side reads them:
// their names and vendor GUIDs, in the order the reports show them.
#pragma once

#include "include/uefi/variable_guids.h"

namespace host {

struct InventoryVariable {
  const char16_t* name;
  const char* label;  // the name in ASCII, for reports
  EFI_GUID guid;
};

inline constexpr InventoryVariable kSerialPortsEnabledVar{u"SerialPortsEnabledVar", "SerialPortsEnabledVar",
                                                          SERIAL_PORTS_VARIABLE_GUID};
inline constexpr InventoryVariable kSioSerialPortsLocationVar{u"SioSerialPortsLocationVar", "SioSerialPortsLocationVar",
                                                              SERIAL_PORTS_VARIABLE_GUID};
inline constexpr InventoryVariable kDebuggerSerialPortsEnabledVar{
    u"DebuggerSerialPortsEnabledVar", "DebuggerSerialPortsEnabledVar", DEBUGGER_SERIAL_PORTS_VARIABLE_GUID};

inline constexpr InventoryVariable kInventoryVariables[] = {kSerialPortsEnabledVar, kSioSerialPortsLocationVar,
                                                            kDebuggerSerialPortsEnabledVar};

}  // namespace host
