// The host platform: a stand-in for the UEFI firmware and the machine, on which the
// image is loaded and driven by tests and by the console tool. One Platform is one
// scenario (one boot); constructing one makes it the current platform, and the
// service tables handed to the image forward every call to the current platform.
//
// How a scenario can end abruptly (see platform_exceptions.h): ResetSystem throws
// host::SystemReset; a WaitForEvent that could never return throws host::Hang; a
// misuse that real firmware asserts on (TPL order) throws host::FirmwareMisuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/hardware/device_bus.h"
#include "platform/firmware/event_engine.h"
#include "platform/firmware/handle_database.h"
#include "platform/firmware/loaded_image.h"
#include "platform/pe_runtime/pe_image_mapping.h"
#include "platform/firmware/platform_exceptions.h"
#include "platform/firmware/pool_memory.h"
#include "platform/firmware/variable_store.h"
#include "platform/virtual_clock.h"
#include "platform/wake_source.h"
#include "include/uefi/device_path.h"
#include "include/uefi/driver_binding.h"
#include "include/uefi/system_table.h"

namespace host {

struct ProtocolPair {
  const EFI_GUID* guid;
  VOID* interface;
};

enum class FaultMode { Once, Always };

class Platform {
 public:
  using ImageEntryPoint = EFI_STATUS(EFIAPI*)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

  Platform();
  // The next boot of a machine: only the non-volatile variables of the store survive.
  explicit Platform(const VariableStore& previous_boot);
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // The platform the service tables forward to: the one constructed last that still
  // exists. Aborts with a message when there is none.
  static Platform& Current();

  EFI_SYSTEM_TABLE* SystemTable() { return &system_table_; }
  EFI_BOOT_SERVICES* BootServices() { return &boot_services_; }
  EFI_RUNTIME_SERVICES* RuntimeServices() { return &runtime_services_; }

  // Loads an image: creates its image handle, puts every program-wide variable of the
  // image back to its load value, calls the entry point with the system table and,
  // once it returns, takes the pool and event baselines for the leak checks.
  EFI_STATUS LoadImage(ImageEntryPoint entry);
  // Loads a PE32+ image as the firmware's loader does: checks every header, section
  // and relocation, maps it afresh at an address of the host's choosing, relocates
  // it, installs EFI_LOADED_IMAGE_PROTOCOL and calls its entry point. A refused file
  // returns EFI_LOAD_ERROR or EFI_UNSUPPORTED with LoadRefusal() saying why, and
  // leaves nothing mapped; an entry that fails has the image released again. One
  // image per platform: a second load answers EFI_ALREADY_STARTED.
  EFI_STATUS LoadImageFile(const std::string& path);
  EFI_STATUS LoadImageBuffer(const void* data, size_t size, const std::string& name = "buffer");
  // Why the last PE load failed; empty after one that reached the entry point.
  const std::string& LoadRefusal() const { return load_refusal_; }
  // Unloads the image: through the Unload function it registered in its loaded-image
  // protocol when it has one. A PE image without one (as this driver) is taken down
  // by the platform itself, beyond what the DXE core does (it refuses such an image):
  // its drivers are disconnected from every controller, the interfaces and events
  // that lie in its code and data are removed. Then everything of the loader's is
  // released. The host build, whose interfaces cannot be told apart, answers
  // EFI_UNSUPPORTED without one.
  EFI_STATUS UnloadImage();
  // The PE image mapped by LoadImageFile/LoadImageBuffer, or nullptr (host build).
  const PeMapping* PeImage() const { return pe_image_.get(); }
  EFI_HANDLE ImageHandle() const { return image_handle_; }

  // ---- Machine and time ----
  DeviceBus& Bus() { return bus_; }
  const VirtualClock& Clock() const { return clock_; }
  uint64_t NowNs() const { return clock_.NowNs(); }
  // Lets virtual time pass as Stall does: timer notifications above the current TPL
  // run as their deadlines are reached, in deadline order.
  void AdvanceTime(uint64_t ns) { events_.AdvanceTime(ns); }
  void AddWakeSource(const WakeSource* source) { events_.AddWakeSource(source); }
  void RemoveWakeSource(const WakeSource* source) { events_.RemoveWakeSource(source); }
  // How much virtual time one WaitForEvent may let pass before it throws host::Hang.
  void SetWaitLimit(uint64_t ns) { events_.SetWaitLimit(ns); }
  // Couples virtual time to the wall clock and to outside input (platform/pacer.h).
  void SetPacer(Pacer* pacer) { events_.SetPacer(pacer); }

  // ---- Events ----
  // What the boot manager does just before it boots: signals the ReadyToBoot group.
  void SignalReadyToBoot() { events_.SignalGroup(gEfiEventGroupReadyToBootGuid); }
  EFI_TPL CurrentTpl() const { return events_.CurrentTpl(); }
  size_t LiveEventCount() const { return events_.LiveCount(); }
  // Events created after the image's entry returned that are still open.
  size_t LiveEventsSinceEntry() const { return events_.LiveCreatedSinceBaseline(); }
  std::vector<EFI_EVENT> LiveEvents() const { return events_.LiveEvents(); }
  std::optional<EventInfo> DescribeEvent(EFI_EVENT event) const { return events_.Describe(event); }

  // ---- Pool memory ----
  // Makes the nth pool allocation from now on fail with EFI_OUT_OF_RESOURCES.
  void FailAllocation(size_t nth) { pool_.FailAllocation(nth); }
  // Drops the failures FailAllocation asked for that have not come yet.
  void ClearAllocationFailures() { pool_.ClearFailures(); }
  size_t LiveBlocks() const { return pool_.LiveBlocks(); }
  size_t LiveBytes() const { return pool_.LiveBytes(); }
  // Pool allocations attempted so far; FailAllocation(n) names the nth one after it.
  uint64_t AllocationAttempts() const { return pool_.Attempts(); }
  // Blocks allocated after the image's entry returned that are still live.
  size_t LiveBlocksSinceEntry() const { return pool_.LiveBlocksSinceBaseline(); }
  std::vector<PoolBlock> BlocksSinceEntry() const { return pool_.BlocksSinceBaseline(); }
  std::vector<PoolBlock> AllBlocks() const { return pool_.AllBlocks(); }
  std::optional<PoolBlock> FindBlock(const void* address) const { return pool_.Find(address); }
  // How many bytes from address on a walk of a device path may read: to the end of
  // the pool block that holds it, or kMaxPathBytes outside pool memory.
  size_t PathBytesAvailable(const void* address) const;
  // FreePool calls on something that was not a live block (double or invalid frees).
  size_t BadFrees() const { return pool_.BadFrees(); }

  // ---- Variables ----
  VariableStore& Variables() { return variables_; }
  const VariableStore& Variables() const { return variables_; }
  // Makes GetVariable of that name fail with EFI_DEVICE_ERROR, once or every time.
  void FailGetVariable(std::u16string_view name, FaultMode mode);
  // Makes SetVariable of that name fail with EFI_DEVICE_ERROR, once or every time;
  // the variable keeps what it held.
  void FailSetVariable(std::u16string_view name, FaultMode mode);
  // Makes the nth GetVariable or SetVariable call from now on fail with
  // EFI_DEVICE_ERROR (1: the next one), whatever variable it names.
  void FailVariableCall(size_t nth) {
    if (nth != 0) failing_variable_calls_.insert(variable_calls_ + nth);
  }
  // GetVariable and SetVariable calls so far.
  uint64_t VariableCalls() const { return variable_calls_; }
  void ClearVariableFaults() {
    get_variable_faults_.clear();
    set_variable_faults_.clear();
    failing_variable_calls_.clear();
  }

  // ---- Reset ----
  size_t ResetCount() const { return reset_count_; }
  std::optional<EFI_RESET_TYPE> LastResetType() const { return last_reset_type_; }

  // ---- Handle database, for tests ----
  bool IsHandle(EFI_HANDLE handle) const { return handles_.Find(handle) != nullptr; }
  std::vector<EFI_HANDLE> Handles() const { return handles_.LiveHandles(); }
  // Handle records the database holds; a handle's record goes with its last protocol.
  size_t HandleRecords() const { return handles_.RecordCount(); }
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& protocol) const {
    return handles_.HandlesWith(protocol);
  }
  std::vector<EFI_GUID> ProtocolsOn(EFI_HANDLE handle) const;
  VOID* InterfaceOn(EFI_HANDLE handle, const EFI_GUID& protocol) const;
  // The opens of a protocol on a handle: agent, controller, attributes, count.
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> OpensOf(EFI_HANDLE handle,
                                                           const EFI_GUID& protocol) const;
  // The child handles that opened the controller's protocols BY_CHILD_CONTROLLER,
  // for one agent or (agent null) for any.
  std::vector<EFI_HANDLE> ChildrenOf(EFI_HANDLE controller, EFI_HANDLE agent = nullptr) const;

  // ---- Boot services: the table's members forward to these ----
  EFI_TPL RaiseTpl(EFI_TPL new_tpl) { return events_.Raise(new_tpl); }
  void RestoreTpl(EFI_TPL old_tpl) { events_.Restore(old_tpl); }
  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
    return pool_.Allocate(type, size, buffer);
  }
  EFI_STATUS FreePool(VOID* buffer) { return pool_.Free(buffer); }
  EFI_STATUS CreateEvent(UINT32 type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify, VOID* context,
                         EFI_EVENT* event) {
    return events_.Create(type, notify_tpl, notify, context, nullptr, event);
  }
  EFI_STATUS CreateEventEx(UINT32 type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify,
                           const VOID* context, const EFI_GUID* group, EFI_EVENT* event) {
    return events_.Create(type, notify_tpl, notify, const_cast<VOID*>(context), group, event);
  }
  EFI_STATUS SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 trigger_time) {
    return events_.SetTimer(event, type, trigger_time);
  }
  EFI_STATUS WaitForEvent(UINTN count, EFI_EVENT* events, UINTN* index) {
    return events_.Wait(count, events, index);
  }
  EFI_STATUS SignalEvent(EFI_EVENT event) { return events_.Signal(event); }
  EFI_STATUS CloseEvent(EFI_EVENT event) { return events_.Close(event); }
  EFI_STATUS CheckEvent(EFI_EVENT event) { return events_.Check(event); }
  EFI_STATUS Stall(UINTN microseconds);
  EFI_STATUS GetNextMonotonicCount(UINT64* count);
  EFI_STATUS CalculateCrc32(const VOID* data, UINTN size, UINT32* crc);

  EFI_STATUS InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* protocol,
                                      EFI_INTERFACE_TYPE type, VOID* interface);
  EFI_STATUS ReinstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol,
                                        VOID* old_interface, VOID* new_interface);
  EFI_STATUS UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol,
                                        VOID* interface);
  EFI_STATUS InstallMultipleProtocolInterfaces(EFI_HANDLE* handle,
                                               const std::vector<ProtocolPair>& pairs);
  EFI_STATUS UninstallMultipleProtocolInterfaces(EFI_HANDLE handle,
                                                 const std::vector<ProtocolPair>& pairs);
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface);
  EFI_STATUS RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT event,
                                    VOID** registration);
  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE search, const EFI_GUID* protocol,
                          VOID* search_key, UINTN* buffer_size, EFI_HANDLE* buffer);
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE search, const EFI_GUID* protocol,
                                VOID* search_key, UINTN* count, EFI_HANDLE** buffer);
  EFI_STATUS LocateDevicePath(const EFI_GUID* protocol, EFI_DEVICE_PATH_PROTOCOL** path,
                              EFI_HANDLE* device);
  EFI_STATUS LocateProtocol(const EFI_GUID* protocol, VOID* registration, VOID** interface);
  EFI_STATUS ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** buffer, UINTN* count);

  EFI_STATUS OpenProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface,
                          EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes);
  EFI_STATUS CloseProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent,
                           EFI_HANDLE controller);
  EFI_STATUS OpenProtocolInformation(EFI_HANDLE handle, const EFI_GUID* protocol,
                                     EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** entries,
                                     UINTN* count);

  EFI_STATUS ConnectController(EFI_HANDLE controller, EFI_HANDLE* driver_images,
                               EFI_DEVICE_PATH_PROTOCOL* remaining_path, BOOLEAN recursive);
  EFI_STATUS DisconnectController(EFI_HANDLE controller, EFI_HANDLE driver_image,
                                  EFI_HANDLE child);

  // ---- Runtime services ----
  EFI_STATUS GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                         UINTN* data_size, VOID* data);
  EFI_STATUS SetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes,
                         UINTN data_size, const VOID* data);
  EFI_STATUS GetNextVariableName(UINTN* name_size, CHAR16* name, EFI_GUID* guid) {
    return variables_.NextName(name_size, name, guid);
  }
  [[noreturn]] void ResetSystem(EFI_RESET_TYPE type, EFI_STATUS status);

 private:
  // What asking the drivers that hold an interface BY_DRIVER to let it go achieved.
  struct Release {
    bool disconnected_any;
    bool still_held;  // opened BY_DRIVER, BY_CHILD_CONTROLLER or EXCLUSIVE after all
  };

  void InitTables();
  EFI_STATUS InstallLoadedImage(VOID* base, UINT64 size, EFI_MEMORY_TYPE code, EFI_MEMORY_TYPE data);
  EFI_STATUS RunEntry(ImageEntryPoint entry);
  void ReleaseImage();
  void TakeDownImage();
  void NotifyInstalled(EFI_HANDLE handle, const EFI_GUID& guid);
  EFI_STATUS InstallAll(EFI_HANDLE* handle, const std::vector<ProtocolPair>& pairs);
  void AddAndNotify(HandleRecord* record, const EFI_GUID& guid, VOID* interface);
  Release ReleaseFromDrivers(EFI_HANDLE handle, const EFI_GUID& guid);
  EFI_STATUS CheckOpenConflicts(EFI_HANDLE handle, const EFI_GUID& guid, EFI_HANDLE agent,
                                UINT32 attributes);
  std::vector<EFI_HANDLE> CollectLocated(EFI_LOCATE_SEARCH_TYPE search, const EFI_GUID* protocol,
                                         VOID* search_key, bool consume, EFI_STATUS* status);
  std::vector<EFI_DRIVER_BINDING_PROTOCOL*> DriversInConnectOrder(EFI_HANDLE* driver_images) const;
  bool ConnectOne(EFI_HANDLE controller, EFI_HANDLE* driver_images,
                  EFI_DEVICE_PATH_PROTOCOL* remaining_path);
  std::vector<EFI_HANDLE> DriversManaging(EFI_HANDLE controller) const;
  EFI_STATUS StopDriver(EFI_HANDLE controller, EFI_HANDLE agent, EFI_HANDLE child, bool* stopped);

  // First, so that it goes last: nothing of the platform may still point into it.
  std::unique_ptr<PeMapping> pe_image_;
  std::string load_refusal_;
  VirtualClock clock_;
  DeviceBus bus_;
  PoolMemory pool_;
  EventEngine events_{clock_};
  HandleDatabase handles_;
  VariableStore variables_;
  std::unordered_map<std::u16string, FaultMode> get_variable_faults_;
  std::unordered_map<std::u16string, FaultMode> set_variable_faults_;
  std::set<uint64_t> failing_variable_calls_;
  uint64_t variable_calls_ = 0;

  EFI_SYSTEM_TABLE system_table_{};
  EFI_BOOT_SERVICES boot_services_{};
  EFI_RUNTIME_SERVICES runtime_services_{};
  EFI_LOADED_IMAGE_PROTOCOL loaded_image_{};
  EFI_HANDLE image_handle_ = nullptr;
  uint64_t monotonic_count_ = 0;
  size_t reset_count_ = 0;
  std::optional<EFI_RESET_TYPE> last_reset_type_;
  Platform* previous_ = nullptr;
};

}  // namespace host
