// The boot-services, runtime-services and system tables handed to the image. Each
// member is an EFIAPI function that forwards to the current platform (under
// ServeImageCall, so that a scenario ending inside one never unwinds through a PE
// image's frames); the members this platform does not offer answer EFI_UNSUPPORTED.
#include <cstring>
#include <vector>

#include "platform/firmware/crc32.h"
#include "platform/pe_runtime/image_calls.h"
#include "platform/firmware/platform.h"

namespace host {

namespace {

// Turns calls the image makes through C function pointers into method calls on a platform object.
// Platform::InitTables stores the functions below in the tables, and the image then reaches them
// through those pointers. A forwarding function hands ServeImageCall its return address and a
// lambda, and the lambda's result becomes the image's status. A plain function carries no object
// pointer, so the platform is looked up when the call runs, not when the table was filled. Fixed
// answers and the memory copy and fill need no platform and skip that path. A new service needs
// its function and an assignment placed before the table's SealHeader call.
Platform& P() { return Platform::Current(); }

// ---- Boot services ----

EFI_TPL EFIAPI RaiseTplService(EFI_TPL NewTpl) { return ServeImageCall(__builtin_return_address(0), [&] { return P().RaiseTpl(NewTpl); }); }
// Lowering the level can run event notifications that the raised level held back, so image code
// may be entered again before this call returns.
VOID EFIAPI RestoreTplService(EFI_TPL OldTpl) {
  // The return address is taken here, as an argument, and not inside the lambda: there it would
  // name the code that calls the lambda instead of the place in the caller that this service
  // returns to.
  ServeImageCall(__builtin_return_address(0), [&] { P().RestoreTpl(OldTpl); });
}

// The parameters are unnamed because nothing is read or written: the address the caller passed in
// keeps its old value, and only the status tells that no pages were given.
EFI_STATUS EFIAPI AllocatePagesService(EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE, UINTN,
                                       EFI_PHYSICAL_ADDRESS*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI FreePagesService(EFI_PHYSICAL_ADDRESS, UINTN) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetMemoryMapService(UINTN*, EFI_MEMORY_DESCRIPTOR*, UINTN*, UINTN*, UINT32*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI AllocatePoolService(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().AllocatePool(PoolType, Size, Buffer); });
}
EFI_STATUS EFIAPI FreePoolService(VOID* Buffer) { return ServeImageCall(__builtin_return_address(0), [&] { return P().FreePool(Buffer); }); }

EFI_STATUS EFIAPI CreateEventService(UINT32 Type, EFI_TPL NotifyTpl,
                                     EFI_EVENT_NOTIFY NotifyFunction, VOID* NotifyContext,
                                     EFI_EVENT* Event) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().CreateEvent(Type, NotifyTpl, NotifyFunction, NotifyContext, Event); });
}
EFI_STATUS EFIAPI SetTimerService(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().SetTimer(Event, Type, TriggerTime); });
}
// A wait that could never end leaves by a Hang exception instead of a status, so Index cannot be
// counted on to be written in that case.
EFI_STATUS EFIAPI WaitForEventService(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().WaitForEvent(NumberOfEvents, Event, Index); });
}
EFI_STATUS EFIAPI SignalEventService(EFI_EVENT Event) { return ServeImageCall(__builtin_return_address(0), [&] { return P().SignalEvent(Event); }); }
EFI_STATUS EFIAPI CloseEventService(EFI_EVENT Event) { return ServeImageCall(__builtin_return_address(0), [&] { return P().CloseEvent(Event); }); }
EFI_STATUS EFIAPI CheckEventService(EFI_EVENT Event) { return ServeImageCall(__builtin_return_address(0), [&] { return P().CheckEvent(Event); }); }

// A null *Handle asks for a new handle, which is written back; a non-null one must already exist
// and must not carry the protocol yet. The platform refuses an InterfaceType other than
// EFI_NATIVE_INTERFACE with EFI_INVALID_PARAMETER.
EFI_STATUS EFIAPI InstallProtocolInterfaceService(EFI_HANDLE* Handle, const EFI_GUID* Protocol,
                                                  EFI_INTERFACE_TYPE InterfaceType,
                                                  VOID* Interface) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().InstallProtocolInterface(Handle, Protocol, InterfaceType, Interface); });
}
// Drivers holding the old interface are disconnected first, then the pointer is swapped,
// notifications are signalled, and the handle is connected again if a driver had let go. Image
// code can therefore run inside this call, before its status is known.
EFI_STATUS EFIAPI ReinstallProtocolInterfaceService(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                    VOID* OldInterface, VOID* NewInterface) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().ReinstallProtocolInterface(Handle, Protocol, OldInterface, NewInterface); });
}
// Interface must be the very pointer that is installed, otherwise the answer is EFI_NOT_FOUND. If
// an open still holds it after the drivers were asked to disconnect, the answer is
// EFI_ACCESS_DENIED and the interface stays.
EFI_STATUS EFIAPI UninstallProtocolInterfaceService(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                    VOID* Interface) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().UninstallProtocolInterface(Handle, Protocol, Interface); });
}
EFI_STATUS EFIAPI HandleProtocolService(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                        VOID** Interface) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().HandleProtocol(Handle, Protocol, Interface); });
}
EFI_STATUS EFIAPI RegisterProtocolNotifyService(const EFI_GUID* Protocol, EFI_EVENT Event,
                                                VOID** Registration) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().RegisterProtocolNotify(Protocol, Event, Registration); });
}
EFI_STATUS EFIAPI LocateHandleService(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol,
                                      VOID* SearchKey, UINTN* BufferSize, EFI_HANDLE* Buffer) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().LocateHandle(SearchType, Protocol, SearchKey, BufferSize, Buffer); });
}
// DevicePath is both input and output: on success it points at the part of the path left behind
// the match. InstallAll in the platform relies on this to tell a full match, where only the end
// node remains, from a partial one.
EFI_STATUS EFIAPI LocateDevicePathService(const EFI_GUID* Protocol,
                                          EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                                          EFI_HANDLE* Device) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().LocateDevicePath(Protocol, DevicePath, Device); });
}
EFI_STATUS EFIAPI InstallConfigurationTableService(const EFI_GUID*, VOID*) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI LoadImageService(BOOLEAN, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL*, VOID*, UINTN,
                                   EFI_HANDLE*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI StartImageService(EFI_HANDLE, UINTN*, CHAR16**) { return EFI_UNSUPPORTED; }
// Exit normally does not come back to an image that ends itself. Here it returns EFI_UNSUPPORTED,
// so the code after the call does run.
EFI_STATUS EFIAPI ExitService(EFI_HANDLE, EFI_STATUS, UINTN, CHAR16*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI UnloadImageService(EFI_HANDLE) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ExitBootServicesService(EFI_HANDLE, UINTN) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI GetNextMonotonicCountService(UINT64* Count) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().GetNextMonotonicCount(Count); });
}
EFI_STATUS EFIAPI StallService(UINTN Microseconds) { return ServeImageCall(__builtin_return_address(0), [&] { return P().Stall(Microseconds); }); }
// There is no watchdog on the host platform: arming or disarming it always works.
EFI_STATUS EFIAPI SetWatchdogTimerService(UINTN, UINT64, UINTN, CHAR16*) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI ConnectControllerService(EFI_HANDLE ControllerHandle,
                                           EFI_HANDLE* DriverImageHandle,
                                           EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath,
                                           BOOLEAN Recursive) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().ConnectController(ControllerHandle, DriverImageHandle, RemainingDevicePath,
                               Recursive); });
}
EFI_STATUS EFIAPI DisconnectControllerService(EFI_HANDLE ControllerHandle,
                                              EFI_HANDLE DriverImageHandle,
                                              EFI_HANDLE ChildHandle) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().DisconnectController(ControllerHandle, DriverImageHandle, ChildHandle); });
}

// Attributes decides what the open means for a later uninstall. By-driver, by-child-controller and
// exclusive opens that remain after disconnecting make it fail with EFI_ACCESS_DENIED; the other
// kinds are dropped together with the interface.
EFI_STATUS EFIAPI OpenProtocolService(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                      VOID** Interface, EFI_HANDLE AgentHandle,
                                      EFI_HANDLE ControllerHandle, UINT32 Attributes) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().OpenProtocol(Handle, Protocol, Interface, AgentHandle, ControllerHandle, Attributes); });
}
EFI_STATUS EFIAPI CloseProtocolService(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                       EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().CloseProtocol(Handle, Protocol, AgentHandle, ControllerHandle); });
}
EFI_STATUS EFIAPI OpenProtocolInformationService(
    EFI_HANDLE Handle, const EFI_GUID* Protocol, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** EntryBuffer,
    UINTN* EntryCount) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().OpenProtocolInformation(Handle, Protocol, EntryBuffer, EntryCount); });
}

EFI_STATUS EFIAPI ProtocolsPerHandleService(EFI_HANDLE Handle, EFI_GUID*** ProtocolBuffer,
                                            UINTN* ProtocolBufferCount) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().ProtocolsPerHandle(Handle, ProtocolBuffer, ProtocolBufferCount); });
}
EFI_STATUS EFIAPI LocateHandleBufferService(EFI_LOCATE_SEARCH_TYPE SearchType,
                                            const EFI_GUID* Protocol, VOID* SearchKey,
                                            UINTN* NoHandles, EFI_HANDLE** Buffer) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().LocateHandleBuffer(SearchType, Protocol, SearchKey, NoHandles, Buffer); });
}
EFI_STATUS EFIAPI LocateProtocolService(const EFI_GUID* Protocol, VOID* Registration,
                                        VOID** Interface) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().LocateProtocol(Protocol, Registration, Interface); });
}

// The (GUID, interface) pairs of the two variadic services, up to the null GUID.
constexpr size_t kPairsReserved = 8;
// The list is taken by reference, so the reads advance the caller's own list, which the caller
// must still end. The arguments g1, i1, g2, i2, null give the two pairs (g1, i1) and (g2, i2).
// Only the GUID pointers are stored, so the GUIDs must stay alive until the service is done with
// the pairs.
std::vector<ProtocolPair> TakePairs(__builtin_ms_va_list& args) {
  std::vector<ProtocolPair> pairs;
  pairs.reserve(kPairsReserved);  // one allocation for any call the drivers make
  for (;;) {
    const auto* guid = __builtin_va_arg(args, const EFI_GUID*);
    // The end is tested before an interface is read, because the closing null has no partner. A
    // null interface does not end the list: it is a valid value and is kept in its pair.
    if (guid == nullptr) return pairs;
    pairs.push_back({guid, __builtin_va_arg(args, VOID*)});
  }
}

EFI_STATUS EFIAPI InstallMultipleProtocolInterfacesService(EFI_HANDLE* Handle, ...) {
  // An EFIAPI function receives its variable arguments by the Microsoft x64 convention, which the
  // ordinary va_list of a System V host would misread.
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, Handle);
  // The arguments are gathered before ServeImageCall, since va_start works only in the variadic
  // function itself. The list is also ended by the time the platform can throw.
  const std::vector<ProtocolPair> pairs = TakePairs(args);
  __builtin_ms_va_end(args);
  // The pairs go on together or not at all: after a failure the installed ones are removed and
  // *Handle gets its former value back. With no pairs the call succeeds and a null *Handle stays
  // null.
  return ServeImageCall(__builtin_return_address(0), [&] { return P().InstallMultipleProtocolInterfaces(Handle, pairs); });
}

EFI_STATUS EFIAPI UninstallMultipleProtocolInterfacesService(EFI_HANDLE Handle, ...) {
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, Handle);
  const std::vector<ProtocolPair> pairs = TakePairs(args);
  __builtin_ms_va_end(args);
  // If the third of three pairs fails, the first two are put back on the same handle and their
  // install notifications are signalled again. The status is then EFI_ACCESS_DENIED for an
  // interface still in use and EFI_INVALID_PARAMETER for other failures.
  return ServeImageCall(__builtin_return_address(0), [&] { return P().UninstallMultipleProtocolInterfaces(Handle, pairs); });
}

EFI_STATUS EFIAPI CalculateCrc32Service(VOID* Data, UINTN DataSize, UINT32* Crc32) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().CalculateCrc32(Data, DataSize, Crc32); });
}

// Both are byte-exact and overlap-safe, as the boot services require.
VOID EFIAPI CopyMemService(VOID* Destination, const VOID* Source, UINTN Length) {
  // The length test matters because the C library does not allow null pointers even for zero
  // bytes, while a caller may pass them with an empty range.
  if (Length != 0) std::memmove(Destination, Source, Length);
}
// Size comes before Value here, the reverse of memset, so the two are swapped in the call below.
VOID EFIAPI SetMemService(VOID* Buffer, UINTN Size, UINT8 Value) {
  if (Size != 0) std::memset(Buffer, Value, Size);
}

EFI_STATUS EFIAPI CreateEventExService(UINT32 Type, EFI_TPL NotifyTpl,
                                       EFI_EVENT_NOTIFY NotifyFunction, const VOID* NotifyContext,
                                       const EFI_GUID* EventGroup, EFI_EVENT* Event) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().CreateEventEx(Type, NotifyTpl, NotifyFunction, NotifyContext, EventGroup, Event); });
}

// ---- Runtime services ----

EFI_STATUS EFIAPI GetTimeService(EFI_TIME*, EFI_TIME_CAPABILITIES*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetTimeService(EFI_TIME*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetWakeupTimeService(BOOLEAN*, BOOLEAN*, EFI_TIME*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetWakeupTimeService(BOOLEAN, EFI_TIME*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetVirtualAddressMapService(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI ConvertPointerService(UINTN, VOID**) { return EFI_UNSUPPORTED; }
// Injected faults are checked before the variable store. With a one-time fault on a name, the
// first read of it gives EFI_DEVICE_ERROR and the second reaches the store.
EFI_STATUS EFIAPI GetVariableService(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                     UINT32* Attributes, UINTN* DataSize, VOID* Data) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().GetVariable(VariableName, VendorGuid, Attributes, DataSize, Data); });
}
EFI_STATUS EFIAPI GetNextVariableNameService(UINTN* VariableNameSize, CHAR16* VariableName,
                                             EFI_GUID* VendorGuid) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().GetNextVariableName(VariableNameSize, VariableName, VendorGuid); });
}
// Writes share one call counter with reads: after a read, a write and a read, the next write is
// call 4. A fault set by call number is tested first, so it leaves a one-time fault on the name
// unused, and a failed write does not touch the store.
EFI_STATUS EFIAPI SetVariableService(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                     UINT32 Attributes, UINTN DataSize, const VOID* Data) {
  return ServeImageCall(__builtin_return_address(0), [&] { return P().SetVariable(VariableName, VendorGuid, Attributes, DataSize, Data); });
}
EFI_STATUS EFIAPI GetNextHighMonotonicCountService(UINT32*) { return EFI_UNSUPPORTED; }
// The platform method throws SystemReset after counting the reset, so the lambda never finishes
// normally. The size and data of the reset are ignored.
VOID EFIAPI ResetSystemService(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN, VOID*) {
  ServeImageCall(__builtin_return_address(0), [&] { P().ResetSystem(ResetType, ResetStatus); });
}
EFI_STATUS EFIAPI UpdateCapsuleService(VOID*, UINTN, EFI_PHYSICAL_ADDRESS) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI QueryCapsuleCapabilitiesService(VOID*, UINTN, UINT64*, EFI_RESET_TYPE*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI QueryVariableInfoService(UINT32, UINT64*, UINT64*, UINT64*) {
  return EFI_UNSUPPORTED;
}

// The major version sits in the upper 16 bits and the minor in the lower, in tens: 2 and 70 give
// 0x00020046, which is UEFI 2.7.
constexpr UINT32 kUefiRevision = (2 << 16) | 70;
constexpr UINT32 kFirmwareRevision = 0x00010000;
constexpr CHAR16 kFirmwareVendor[] = u"Host Platform";

// Must run after the last change to the table, since the checksum covers the whole structure and
// not just its header. Changing a member later makes the stored CRC32 wrong until the table is
// sealed again.
template <class Table>
void SealHeader(Table& table, UINT64 signature) {
  table.Hdr.Signature = signature;
  table.Hdr.Revision = kUefiRevision;
  table.Hdr.HeaderSize = sizeof(Table);
  // The checksum is defined with its own field set to zero. Without this step a second sealing
  // would include the old value and give a different result; a reader checking the table must zero
  // the field in the same way.
  table.Hdr.CRC32 = 0;
  table.Hdr.CRC32 = Crc32(&table, sizeof(Table));
}

}  // namespace

// Fills the tables inside this platform object and links them by address, so the object must stay
// where it is while an image holds the system table.
void Platform::InitTables() {
  EFI_BOOT_SERVICES& bs = boot_services_;
  bs.RaiseTPL = RaiseTplService;
  bs.RestoreTPL = RestoreTplService;
  bs.AllocatePages = AllocatePagesService;
  bs.FreePages = FreePagesService;
  bs.GetMemoryMap = GetMemoryMapService;
  bs.AllocatePool = AllocatePoolService;
  bs.FreePool = FreePoolService;
  bs.CreateEvent = CreateEventService;
  bs.SetTimer = SetTimerService;
  bs.WaitForEvent = WaitForEventService;
  bs.SignalEvent = SignalEventService;
  bs.CloseEvent = CloseEventService;
  bs.CheckEvent = CheckEventService;
  bs.InstallProtocolInterface = InstallProtocolInterfaceService;
  bs.ReinstallProtocolInterface = ReinstallProtocolInterfaceService;
  bs.UninstallProtocolInterface = UninstallProtocolInterfaceService;
  bs.HandleProtocol = HandleProtocolService;
  // This slot is part of the standard table layout and keeps the members after it at their
  // expected offsets.
  bs.Reserved = nullptr;
  bs.RegisterProtocolNotify = RegisterProtocolNotifyService;
  bs.LocateHandle = LocateHandleService;
  bs.LocateDevicePath = LocateDevicePathService;
  bs.InstallConfigurationTable = InstallConfigurationTableService;
  bs.LoadImage = LoadImageService;
  bs.StartImage = StartImageService;
  bs.Exit = ExitService;
  bs.UnloadImage = UnloadImageService;
  bs.ExitBootServices = ExitBootServicesService;
  bs.GetNextMonotonicCount = GetNextMonotonicCountService;
  bs.Stall = StallService;
  bs.SetWatchdogTimer = SetWatchdogTimerService;
  bs.ConnectController = ConnectControllerService;
  bs.DisconnectController = DisconnectControllerService;
  bs.OpenProtocol = OpenProtocolService;
  bs.CloseProtocol = CloseProtocolService;
  bs.OpenProtocolInformation = OpenProtocolInformationService;
  bs.ProtocolsPerHandle = ProtocolsPerHandleService;
  bs.LocateHandleBuffer = LocateHandleBufferService;
  bs.LocateProtocol = LocateProtocolService;
  bs.InstallMultipleProtocolInterfaces = InstallMultipleProtocolInterfacesService;
  bs.UninstallMultipleProtocolInterfaces = UninstallMultipleProtocolInterfacesService;
  bs.CalculateCrc32 = CalculateCrc32Service;
  bs.CopyMem = CopyMemService;
  bs.SetMem = SetMemService;
  bs.CreateEventEx = CreateEventExService;
  SealHeader(bs, EFI_BOOT_SERVICES_SIGNATURE);

  EFI_RUNTIME_SERVICES& rt = runtime_services_;
  rt.GetTime = GetTimeService;
  rt.SetTime = SetTimeService;
  rt.GetWakeupTime = GetWakeupTimeService;
  rt.SetWakeupTime = SetWakeupTimeService;
  // The member is declared as a plain VOID pointer, so the cast is needed and the compiler does
  // not check the function's signature against the slot.
  rt.SetVirtualAddressMap = reinterpret_cast<VOID*>(SetVirtualAddressMapService);
  rt.ConvertPointer = ConvertPointerService;
  rt.GetVariable = GetVariableService;
  rt.GetNextVariableName = GetNextVariableNameService;
  rt.SetVariable = SetVariableService;
  rt.GetNextHighMonotonicCount = GetNextHighMonotonicCountService;
  rt.ResetSystem = ResetSystemService;
  rt.UpdateCapsule = reinterpret_cast<VOID*>(UpdateCapsuleService);
  rt.QueryCapsuleCapabilities = reinterpret_cast<VOID*>(QueryCapsuleCapabilitiesService);
  rt.QueryVariableInfo = QueryVariableInfoService;
  SealHeader(rt, EFI_RUNTIME_SERVICES_SIGNATURE);

  EFI_SYSTEM_TABLE& st = system_table_;
  // The field is not const, but the string is: nobody may write through this pointer.
  st.FirmwareVendor = const_cast<CHAR16*>(kFirmwareVendor);
  st.FirmwareRevision = kFirmwareRevision;
  st.RuntimeServices = &runtime_services_;
  st.BootServices = &boot_services_;
  // This checksum covers the addresses of the other two tables, not their contents, so resealing
  // one of those does not affect it. System table members not assigned above are included with
  // whatever value they hold now.
  SealHeader(st, EFI_SYSTEM_TABLE_SIGNATURE);
}

}  // namespace host
