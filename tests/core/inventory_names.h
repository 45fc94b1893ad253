// The serial port inventory variables as tests see them in the platform's store.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace inventory_vars {

struct VariableName {
  std::u16string name;
  EFI_GUID guid;
};

inline constexpr EFI_GUID kSerialPortsGuid = {
    0x560BF58A, 0x1E0D, 0x4D7E, {0x95, 0x3F, 0x29, 0x80, 0xA2, 0x61, 0xE0, 0x31}};
inline constexpr EFI_GUID kDebuggerPortsGuid = {
    0x97CA1A5B, 0xB760, 0x4D1F, {0xA5, 0x4B, 0xD1, 0x90, 0x92, 0x03, 0x2C, 0x90}};

inline const VariableName kEnabledVar{u"SerialPortsEnabledVar", kSerialPortsGuid};
inline const VariableName kLocationVar{u"SioSerialPortsLocationVar", kSerialPortsGuid};
inline const VariableName kDebuggerVar{u"DebuggerSerialPortsEnabledVar", kDebuggerPortsGuid};

// The variable's bytes, or an empty vector when it does not exist.
inline std::vector<uint8_t> Bytes(const host::Platform& platform, const VariableName& v) {
  const auto* found = platform.Variables().Find(v.name, v.guid);
  return found ? found->data : std::vector<uint8_t>{};
}

inline uint32_t Attributes(const host::Platform& platform, const VariableName& v) {
  const auto* found = platform.Variables().Find(v.name, v.guid);
  return found ? found->attributes : 0;
}

inline void Put(host::Platform& platform, const VariableName& v, uint32_t attributes,
                std::vector<uint8_t> data) {
  platform.Variables().Put(v.name, v.guid, attributes, std::move(data));
}

}  // namespace inventory_vars
