#include "core/inventory.h"

#include "core/globals.h"
#include "include/uefi/runtime_services.h"
#include "include/uefi/variable_guids.h"

namespace {

constexpr CHAR16 kSerialPortsEnabledVar[] = u"SerialPortsEnabledVar";
constexpr CHAR16 kSioSerialPortsLocationVar[] = u"SioSerialPortsLocationVar";
constexpr CHAR16 kDebuggerSerialPortsEnabledVar[] = u"DebuggerSerialPortsEnabledVar";

constexpr UINT32 kVolatileAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kNonVolatileAttributes = EFI_VARIABLE_NON_VOLATILE | kVolatileAttributes;

constexpr UINT8 kSlotAssigned = 0xFF;
constexpr UINT8 kSlotFree = 0;

// SerialPortsEnabledVar: one byte per slot, 1 when the slot's port was seen this boot.
struct PORTS_ENABLED {
  UINT8 PortEnabled[INVENTORY_PORT_SLOTS];
};
// SioSerialPortsLocationVar: the UID low byte of each slot, then its validity byte.
struct PORTS_LOCATION {
  UINT8 PortUid[INVENTORY_PORT_SLOTS];
  UINT8 PortValid[INVENTORY_PORT_SLOTS];
};
static_assert(sizeof(PORTS_ENABLED) == 4);
static_assert(sizeof(PORTS_LOCATION) == 8);

EFI_STATUS ReadVariable(const CHAR16* Name, const EFI_GUID& Guid, VOID* Data, UINTN Size) {
  UINTN DataSize = Size;
  EFI_STATUS Status = gRT->GetVariable(Name, &Guid, nullptr, &DataSize, Data);
  // A variable of another size is not the one this image wrote: treat it as unreadable.
  if (!EFI_ERROR(Status) && DataSize != Size) return EFI_BAD_BUFFER_SIZE;
  return Status;
}

EFI_STATUS WriteVariable(const CHAR16* Name, const EFI_GUID& Guid, UINT32 Attributes, VOID* Data, UINTN Size) {
  return gRT->SetVariable(Name, &Guid, Attributes, Size, Data);
}

VOID WriteDebuggerPortEnabled(UINT8 Value) {
  WriteVariable(kDebuggerSerialPortsEnabledVar, DEBUGGER_SERIAL_PORTS_VARIABLE_GUID, kVolatileAttributes, &Value, sizeof(Value));
}

// Finds the slot already bound to Uid, or binds the first free one. A slot is bound
// only once the UID is recorded in it: when that write fails the slot stays free and
// the port has none for now, so that its next start tries again rather than every
// later port taking the slot of the one before it.
UINT8 FindOrAssignSlot(UINT8 Uid, PORTS_ENABLED& Enabled, PORTS_LOCATION& Location) {
  for (UINTN i = 0; i < INVENTORY_PORT_SLOTS; i++) {
    if (Location.PortUid[i] == Uid && Location.PortValid[i] == kSlotAssigned) {
      Enabled.PortEnabled[i] = 1;
      return static_cast<UINT8>(i);
    }
  }
  for (UINTN i = 0; i < INVENTORY_PORT_SLOTS; i++) {
    if (Enabled.PortEnabled[i] == 0 && Location.PortValid[i] == kSlotFree) {
      Location.PortUid[i] = Uid;
      Location.PortValid[i] = kSlotAssigned;
      if (EFI_ERROR(WriteVariable(kSioSerialPortsLocationVar, SERIAL_PORTS_VARIABLE_GUID, kNonVolatileAttributes,
                                  &Location, sizeof(Location)))) {
        return NO_PORT_SLOT;
      }
      Enabled.PortEnabled[i] = 1;
      return static_cast<UINT8>(i);
    }
  }
  return NO_PORT_SLOT;
}

}  // namespace

VOID ResetInventoryVariables() {
  PORTS_ENABLED Enabled = {};
  WriteVariable(kSerialPortsEnabledVar, SERIAL_PORTS_VARIABLE_GUID, kVolatileAttributes, &Enabled, sizeof(Enabled));

  // The UID table survives from boot to boot; it is created anew only when it cannot
  // be read whole (missing, failing, or of another size).
  PORTS_LOCATION Location;
  if (EFI_ERROR(ReadVariable(kSioSerialPortsLocationVar, SERIAL_PORTS_VARIABLE_GUID, &Location, sizeof(Location)))) {
    PORTS_LOCATION Fresh = {};
    WriteVariable(kSioSerialPortsLocationVar, SERIAL_PORTS_VARIABLE_GUID, kNonVolatileAttributes, &Fresh, sizeof(Fresh));
  }

  WriteDebuggerPortEnabled(0);
}

UINT8 ClaimSerialPortSlot(UINT8 Uid) {
  if (Uid == NO_PORT_SLOT) {
    WriteDebuggerPortEnabled(1);
    return NO_PORT_SLOT;
  }
  PORTS_ENABLED Enabled;
  if (EFI_ERROR(ReadVariable(kSerialPortsEnabledVar, SERIAL_PORTS_VARIABLE_GUID, &Enabled, sizeof(Enabled)))) {
    return NO_PORT_SLOT;
  }
  PORTS_LOCATION Location;
  if (EFI_ERROR(ReadVariable(kSioSerialPortsLocationVar, SERIAL_PORTS_VARIABLE_GUID, &Location, sizeof(Location)))) {
    return NO_PORT_SLOT;
  }
  UINT8 Slot = FindOrAssignSlot(Uid, Enabled, Location);
  WriteVariable(kSerialPortsEnabledVar, SERIAL_PORTS_VARIABLE_GUID, kVolatileAttributes, &Enabled, sizeof(Enabled));
  return Slot;
}
