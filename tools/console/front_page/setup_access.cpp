/*
 * Reads the Setup variable whole, writes it back whole under the attributes it was read with, and
 * picks out the bytes that say how a port's terminal decodes its input.
 */
#include "tools/console/front_page/setup_access.h"

#include "include/uefi/variable_guids.h"
#include "platform/firmware/setup_variable.h"

namespace console {

namespace {
constexpr CHAR16 kSetupName[] = u"Setup";
constexpr size_t kSlots = 4;
constexpr uint8_t kVtUtf8 = host::setup_terminal::kVtUtf8;
constexpr uint8_t kUnsettledKeySet = 1;  // the key set of a port without settings
}  // namespace

std::optional<SetupData> ReadSetup(EFI_RUNTIME_SERVICES* rt) {
  SetupData setup;
  UINTN size = 0;
  // A call with size 0 makes the service report the size needed. Any other status, such as not
  // found, counts as no Setup.
  if (rt->GetVariable(kSetupName, &gSetupVariableGuid, &setup.attributes, &size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return std::nullopt;
  }
  setup.bytes.resize(size);
  if (EFI_ERROR(rt->GetVariable(kSetupName, &gSetupVariableGuid, &setup.attributes, &size, setup.bytes.data()))) {
    return std::nullopt;
  }
  return setup;
}

EFI_STATUS WriteSetup(EFI_RUNTIME_SERVICES* rt, const SetupData& setup) {
  return rt->SetVariable(kSetupName, &gSetupVariableGuid, setup.attributes, setup.bytes.size(), setup.bytes.data());
}

DecodeSettings DecodingOf(const std::optional<SetupData>& setup, size_t slot) {
  // Slot 4 and up would read beyond the field's four bytes, so they get fixed values.
  if (!setup || slot >= kSlots) return {false, true, kUnsettledKeySet};
  return {setup->At(host::setup_offset::kPortTerminalType + slot) == kVtUtf8,
          setup->At(host::setup_offset::kPortEscapeKeys + slot) != 0,
          setup->At(host::setup_offset::kPortKeySet + slot)};
}

}  // namespace console
