// The boot-services table and the types its members take.
#pragma once

#include "include/uefi/base.h"

// Declared but not defined here: the table only passes pointers to device paths, so this header
// needn't include theirs.
struct EFI_DEVICE_PATH_PROTOCOL;

// The first character is the lowest byte: 0x42 'B', 0x4F 'O', 0x4F 'O', 0x54 'T' and so on, which
// reads as the text in little-endian memory.
inline constexpr UINT64 EFI_BOOT_SERVICES_SIGNATURE = 0x56524553544F4F42ULL;  // "BOOTSERV"

// Memory types for AllocatePages/AllocatePool and the memory map.
enum EFI_MEMORY_TYPE : UINT32 {
  EfiReservedMemoryType = 0,
  EfiLoaderCode = 1,
  EfiLoaderData = 2,
  EfiBootServicesCode = 3,
  EfiBootServicesData = 4,
  // The two runtime types stay reserved for the firmware after ExitBootServices; the boot-services
  // types above become free for the operating system.
  EfiRuntimeServicesCode = 5,
  EfiRuntimeServicesData = 6,
  EfiConventionalMemory = 7,
  EfiUnusableMemory = 8,
  EfiACPIReclaimMemory = 9,
  EfiACPIMemoryNVS = 10,
  EfiMemoryMappedIO = 11,
  EfiMemoryMappedIOPortSpace = 12,
  EfiPalCode = 13,
  EfiPersistentMemory = 14,
  EfiUnacceptedMemoryType = 15,
  // An upper bound for range checks and array sizes, not a type to allocate.
  EfiMaxMemoryType = 16,
};
static_assert(sizeof(EFI_MEMORY_TYPE) == 4);

enum EFI_ALLOCATE_TYPE : UINT32 {
  // The choice decides how AllocatePages reads *Memory on entry: ignored here, the highest
  // acceptable address for AllocateMaxAddress, and the exact start for AllocateAddress.
  AllocateAnyPages = 0,
  AllocateMaxAddress = 1,
  AllocateAddress = 2,
  MaxAllocateType = 3,
};
static_assert(sizeof(EFI_ALLOCATE_TYPE) == 4);

struct EFI_MEMORY_DESCRIPTOR {
  // Four bytes of padding follow, which puts PhysicalStart at 8 and makes the size 4 + 4 + 4 * 8 =
  // 40. Step through a memory map by the DescriptorSize that GetMemoryMap returns, since firmware
  // may use larger entries than this struct.
  UINT32 Type;
  EFI_PHYSICAL_ADDRESS PhysicalStart;
  EFI_VIRTUAL_ADDRESS VirtualStart;
  // Counts 4 KiB pages whatever the processor's mapping size: 16 pages are 64 KiB.
  UINT64 NumberOfPages;
  UINT64 Attribute;
};
static_assert(sizeof(EFI_MEMORY_DESCRIPTOR) == 40);
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, PhysicalStart) == 8);

inline constexpr UINT32 EFI_MEMORY_DESCRIPTOR_VERSION = 1;

// Event types for CreateEvent/CreateEventEx.
inline constexpr UINT32 EVT_TIMER = 0x80000000;
inline constexpr UINT32 EVT_RUNTIME = 0x40000000;
// The notification is queued when somebody checks or waits on the unsignalled event; with
// EVT_NOTIFY_SIGNAL it is queued when the event is signalled. An event takes one of the two, not
// both.
inline constexpr UINT32 EVT_NOTIFY_WAIT = 0x00000100;
inline constexpr UINT32 EVT_NOTIFY_SIGNAL = 0x00000200;
inline constexpr UINT32 EVT_SIGNAL_EXIT_BOOT_SERVICES = 0x00000201;
// A complete type value, not a flag to combine: it already holds EVT_RUNTIME (0x40000000) and
// EVT_NOTIFY_SIGNAL (0x200).
inline constexpr UINT32 EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE = 0x60000202;

typedef VOID(EFIAPI* EFI_EVENT_NOTIFY)(EFI_EVENT Event, VOID* Context);

enum EFI_TIMER_DELAY : UINT32 {
  TimerCancel = 0,
  TimerPeriodic = 1,
  TimerRelative = 2,
};
static_assert(sizeof(EFI_TIMER_DELAY) == 4);

enum EFI_INTERFACE_TYPE : UINT32 {
  EFI_NATIVE_INTERFACE = 0,
};
static_assert(sizeof(EFI_INTERFACE_TYPE) == 4);

enum EFI_LOCATE_SEARCH_TYPE : UINT32 {
  // Ignores both Protocol and SearchKey. ByRegisterNotify takes the registration value as
  // SearchKey, and ByProtocol takes the GUID.
  AllHandles = 0,
  ByRegisterNotify = 1,
  ByProtocol = 2,
};
static_assert(sizeof(EFI_LOCATE_SEARCH_TYPE) == 4);

// OpenProtocol attributes.
inline constexpr UINT32 EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL = 0x00000001;
inline constexpr UINT32 EFI_OPEN_PROTOCOL_GET_PROTOCOL = 0x00000002;
// Only asks whether the handle carries the protocol; no interface is returned, so there is nothing
// to close.
inline constexpr UINT32 EFI_OPEN_PROTOCOL_TEST_PROTOCOL = 0x00000004;
// Used by a bus driver to record that a child depends on the parent's protocol; ControllerHandle
// is then the child's handle.
inline constexpr UINT32 EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER = 0x00000008;
// Makes the agent the managing driver, so a second driver's BY_DRIVER open is refused. Or'ed with
// EFI_OPEN_PROTOCOL_EXCLUSIVE (0x30), it first has the present driver disconnected.
inline constexpr UINT32 EFI_OPEN_PROTOCOL_BY_DRIVER = 0x00000010;
inline constexpr UINT32 EFI_OPEN_PROTOCOL_EXCLUSIVE = 0x00000020;

struct EFI_OPEN_PROTOCOL_INFORMATION_ENTRY {
  EFI_HANDLE AgentHandle;
  EFI_HANDLE ControllerHandle;
  UINT32 Attributes;
  UINT32 OpenCount;
};
static_assert(sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY) == 24);

// Signalled by the boot manager just before it starts a boot option.
inline constexpr EFI_GUID gEfiEventGroupReadyToBootGuid = {
    0x7CE88FB3, 0x4BD7, 0x4679, {0x87, 0xA8, 0xA8, 0xD8, 0xDE, 0xE5, 0x0D, 0x2B}};
// A reference to the GUID above, not a copy, so both names have the same address.
inline constexpr const EFI_GUID& EFI_EVENT_GROUP_READY_TO_BOOT = gEfiEventGroupReadyToBootGuid;
inline constexpr EFI_GUID gEfiEventGroupExitBootServicesGuid = {
    0x27ABF055, 0xB1B8, 0x4C26, {0x80, 0x48, 0x74, 0x8F, 0x37, 0xBA, 0xA2, 0xDF}};

// GUID arguments, the CopyMem source and the CreateEventEx context and group are
// inputs the callee never changes; they are const here so that constant GUIDs and
// tables can be passed directly.
struct EFI_BOOT_SERVICES {
  // The order of the members is the binary interface with the firmware: callers reach each service
  // by offset. The header takes 24 bytes, so the first service lies at 0x18 and each later one 8
  // bytes on.
  EFI_TABLE_HEADER Hdr;

  // Task priority.
  EFI_TPL(EFIAPI* RaiseTPL)(EFI_TPL NewTpl);
  // Takes the level that the matching RaiseTPL returned, so nested raises must be undone in
  // reverse order.
  VOID(EFIAPI* RestoreTPL)(EFI_TPL OldTpl);

  // Memory.
  EFI_STATUS(EFIAPI* AllocatePages)(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                    EFI_PHYSICAL_ADDRESS* Memory);
  EFI_STATUS(EFIAPI* FreePages)(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
  // Call with a small buffer first to learn the size. Allocating the real buffer can itself split
  // a region and add entries, so leave room for some more. MapKey names this state of the map for
  // ExitBootServices.
  EFI_STATUS(EFIAPI* GetMemoryMap)(UINTN* MemoryMapSize, EFI_MEMORY_DESCRIPTOR* MemoryMap,
                                   UINTN* MapKey, UINTN* DescriptorSize, UINT32* DescriptorVersion);
  EFI_STATUS(EFIAPI* AllocatePool)(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer);
  EFI_STATUS(EFIAPI* FreePool)(VOID* Buffer);

  // Events and timers.
  EFI_STATUS(EFIAPI* CreateEvent)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                  VOID* NotifyContext, EFI_EVENT* Event);
  // TriggerTime counts 100 ns units: 10 ms is 100000. For a periodic timer, 0 means every timer
  // tick.
  EFI_STATUS(EFIAPI* SetTimer)(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime);
  // Callable only at TPL_APPLICATION; code at a raised level has to poll with CheckEvent.
  EFI_STATUS(EFIAPI* WaitForEvent)(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index);
  EFI_STATUS(EFIAPI* SignalEvent)(EFI_EVENT Event);
  EFI_STATUS(EFIAPI* CloseEvent)(EFI_EVENT Event);
  // Success also clears the signalled state, so a second check reports EFI_NOT_READY until the
  // event is signalled again.
  EFI_STATUS(EFIAPI* CheckEvent)(EFI_EVENT Event);

  // Protocol handlers.
  EFI_STATUS(EFIAPI* InstallProtocolInterface)(EFI_HANDLE* Handle, const EFI_GUID* Protocol,
                                               EFI_INTERFACE_TYPE InterfaceType, VOID* Interface);
  EFI_STATUS(EFIAPI* ReinstallProtocolInterface)(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                 VOID* OldInterface, VOID* NewInterface);
  EFI_STATUS(EFIAPI* UninstallProtocolInterface)(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                 VOID* Interface);
  EFI_STATUS(EFIAPI* HandleProtocol)(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface);
  // Keeps slot 0xA0 occupied, so that RegisterProtocolNotify stays at 0xA8.
  VOID* Reserved;
  EFI_STATUS(EFIAPI* RegisterProtocolNotify)(const EFI_GUID* Protocol, EFI_EVENT Event,
                                             VOID** Registration);
  // BufferSize is in bytes, not handles: three handles need 24. LocateHandleBuffer instead returns
  // a count.
  EFI_STATUS(EFIAPI* LocateHandle)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol,
                                   VOID* SearchKey, UINTN* BufferSize, EFI_HANDLE* Buffer);
  // On success *DevicePath is moved to the part the found handle doesn't cover, so pass a copy if
  // the start is still needed.
  EFI_STATUS(EFIAPI* LocateDevicePath)(const EFI_GUID* Protocol,
                                       EFI_DEVICE_PATH_PROTOCOL** DevicePath, EFI_HANDLE* Device);
  EFI_STATUS(EFIAPI* InstallConfigurationTable)(const EFI_GUID* Guid, VOID* Table);

  // Images.
  EFI_STATUS(EFIAPI* LoadImage)(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                                EFI_DEVICE_PATH_PROTOCOL* DevicePath, VOID* SourceBuffer,
                                UINTN SourceSize, EFI_HANDLE* ImageHandle);
  EFI_STATUS(EFIAPI* StartImage)(EFI_HANDLE ImageHandle, UINTN* ExitDataSize, CHAR16** ExitData);
  EFI_STATUS(EFIAPI* Exit)(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize,
                           CHAR16* ExitData);
  EFI_STATUS(EFIAPI* UnloadImage)(EFI_HANDLE ImageHandle);
  // Fails with EFI_INVALID_PARAMETER when the memory map has changed since MapKey was obtained;
  // the caller must then fetch the map again and retry.
  EFI_STATUS(EFIAPI* ExitBootServices)(EFI_HANDLE ImageHandle, UINTN MapKey);

  // Miscellaneous.
  EFI_STATUS(EFIAPI* GetNextMonotonicCount)(UINT64* Count);
  // Busy-waits, in microseconds, whereas SetTimer takes 100 ns units and SetWatchdogTimer seconds.
  EFI_STATUS(EFIAPI* Stall)(UINTN Microseconds);
  EFI_STATUS(EFIAPI* SetWatchdogTimer)(UINTN Timeout, UINT64 WatchdogCode, UINTN DataSize,
                                       CHAR16* WatchdogData);

  // Driver support.
  EFI_STATUS(EFIAPI* ConnectController)(EFI_HANDLE ControllerHandle, EFI_HANDLE* DriverImageHandle,
                                        EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath,
                                        BOOLEAN Recursive);
  // A null DriverImageHandle disconnects every driver managing the controller, and a null
  // ChildHandle destroys all its children.
  EFI_STATUS(EFIAPI* DisconnectController)(EFI_HANDLE ControllerHandle, EFI_HANDLE DriverImageHandle,
                                           EFI_HANDLE ChildHandle);

  // Open and close protocol.
  EFI_STATUS(EFIAPI* OpenProtocol)(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface,
                                   EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle,
                                   UINT32 Attributes);
  // The agent and controller handles must be those given to OpenProtocol, or the open isn't found
  // and stays on record.
  EFI_STATUS(EFIAPI* CloseProtocol)(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                    EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle);
  EFI_STATUS(EFIAPI* OpenProtocolInformation)(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                              EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** EntryBuffer,
                                              UINTN* EntryCount);

  // Library services.
  EFI_STATUS(EFIAPI* ProtocolsPerHandle)(EFI_HANDLE Handle, EFI_GUID*** ProtocolBuffer,
                                         UINTN* ProtocolBufferCount);
  // The service allocates *Buffer from pool, and the caller releases it with FreePool.
  EFI_STATUS(EFIAPI* LocateHandleBuffer)(EFI_LOCATE_SEARCH_TYPE SearchType,
                                         const EFI_GUID* Protocol, VOID* SearchKey,
                                         UINTN* NoHandles, EFI_HANDLE** Buffer);
  EFI_STATUS(EFIAPI* LocateProtocol)(const EFI_GUID* Protocol, VOID* Registration,
                                     VOID** Interface);
  // Both take (const EFI_GUID*, VOID*) pairs ending with a null GUID pointer.
  EFI_STATUS(EFIAPI* InstallMultipleProtocolInterfaces)(EFI_HANDLE* Handle, ...);
  // Takes the handle itself, where the install call takes its address. The variable arguments
  // aren't type-checked: end the list with a null pointer, because a plain 0 is passed as a 32-bit
  // int.
  EFI_STATUS(EFIAPI* UninstallMultipleProtocolInterfaces)(EFI_HANDLE Handle, ...);

  // CRC.
  EFI_STATUS(EFIAPI* CalculateCrc32)(VOID* Data, UINTN DataSize, UINT32* Crc32);

  // Memory utilities.
  VOID(EFIAPI* CopyMem)(VOID* Destination, const VOID* Source, UINTN Length);
  // Size comes before Value, the reverse of memset; both are integers, so swapped arguments
  // compile.
  VOID(EFIAPI* SetMem)(VOID* Buffer, UINTN Size, UINT8 Value);
  EFI_STATUS(EFIAPI* CreateEventEx)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                    const VOID* NotifyContext, const EFI_GUID* EventGroup,
                                    EFI_EVENT* Event);
};
static_assert(offsetof(EFI_BOOT_SERVICES, RaiseTPL) == 0x18);
// Five services precede this one, giving 0x18 + 5 * 8 = 0x40.
static_assert(offsetof(EFI_BOOT_SERVICES, AllocatePool) == 0x40);
static_assert(offsetof(EFI_BOOT_SERVICES, FreePool) == 0x48);
static_assert(offsetof(EFI_BOOT_SERVICES, CreateEvent) == 0x50);
static_assert(offsetof(EFI_BOOT_SERVICES, CheckEvent) == 0x78);
static_assert(offsetof(EFI_BOOT_SERVICES, InstallProtocolInterface) == 0x80);
static_assert(offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 0x98);
static_assert(offsetof(EFI_BOOT_SERVICES, Reserved) == 0xA0);
static_assert(offsetof(EFI_BOOT_SERVICES, RegisterProtocolNotify) == 0xA8);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateDevicePath) == 0xB8);
static_assert(offsetof(EFI_BOOT_SERVICES, LoadImage) == 0xC8);
static_assert(offsetof(EFI_BOOT_SERVICES, Stall) == 0xF8);
static_assert(offsetof(EFI_BOOT_SERVICES, ConnectController) == 0x108);
static_assert(offsetof(EFI_BOOT_SERVICES, OpenProtocol) == 0x118);
static_assert(offsetof(EFI_BOOT_SERVICES, CloseProtocol) == 0x120);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 0x140);
static_assert(offsetof(EFI_BOOT_SERVICES, InstallMultipleProtocolInterfaces) == 0x148);
static_assert(offsetof(EFI_BOOT_SERVICES, UninstallMultipleProtocolInterfaces) == 0x150);
static_assert(offsetof(EFI_BOOT_SERVICES, CalculateCrc32) == 0x158);
static_assert(offsetof(EFI_BOOT_SERVICES, CopyMem) == 0x160);
static_assert(offsetof(EFI_BOOT_SERVICES, SetMem) == 0x168);
static_assert(offsetof(EFI_BOOT_SERVICES, CreateEventEx) == 0x170);
// 24 header bytes and 44 slots of 8 bytes, Reserved included, make 376 = 0x178.
static_assert(sizeof(EFI_BOOT_SERVICES) == 0x178);
