// The serial port inventory variables as tests see them in the platform's store.
#pragma once

#include <string>
#include <vector>

#include "platform/firmware/platform.h"
#include "platform/inventory_variables.h"

namespace inventory_vars {

using VariableName = host::InventoryVariable;

inline constexpr const VariableName& kEnabledVar = host::kSerialPortsEnabledVar;
inline constexpr const VariableName& kLocationVar = host::kSioSerialPortsLocationVar;
inline constexpr const VariableName& kDebuggerVar = host::kDebuggerSerialPortsEnabledVar;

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
