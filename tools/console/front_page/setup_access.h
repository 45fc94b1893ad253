// The platform's Setup variable as the front page reads and writes it, through the
// runtime variable services.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "include/uefi/runtime_services.h"
#include "tools/console/key_report.h"

namespace console {

struct SetupData {
  std::vector<uint8_t> bytes;
  uint32_t attributes = 0;
  uint8_t At(size_t offset) const { return offset < bytes.size() ? bytes[offset] : 0; }
};

std::optional<SetupData> ReadSetup(EFI_RUNTIME_SERVICES* rt);
EFI_STATUS WriteSetup(EFI_RUNTIME_SERVICES* rt, const SetupData& setup);

// How the terminal on the port in this slot decodes what it receives. A port
// without a slot in Setup takes the driver's defaults for such a port.
DecodeSettings DecodingOf(const std::optional<SetupData>& setup, size_t slot);

}  // namespace console
