// Installing and finding protocol interfaces: handles made and dropped, the
// all-or-nothing multiple forms, device paths, and install notifications.
#include <cstring>
#include <vector>

#include "tests/fixture/device_path_bytes.h"
#include "tests/fixture/image_fixture.h"
#include "tests/platform/toy_driver.h"

namespace {

// Builds device paths out of vendor-like hardware nodes numbered by one byte.
using path_bytes::AsPath;

// Calls the protocol services through the boot services table and checks the outcome by status
// and, in many tests, through the host platform's own queries as well. A path node here takes 5
// bytes, a 4-byte header plus its number, and the end node takes 4, so PathOf({1, 2}) is 14 bytes
// long with its end node at offset 10. Interfaces are plain addresses of the fixture's integers,
// and paths point into byte vectors or pool blocks that must stay in place while the services may
// still walk them. The notification tests get their results back through the context pointer given
// to CreateEvent.
std::vector<UINT8> PathOf(std::initializer_list<UINT8> nodes) {
  path_bytes::Bytes bytes;
  for (UINT8 n : nodes) bytes = path_bytes::Cat({bytes, path_bytes::Node(HARDWARE_DEVICE_PATH, HW_MEMMAP_DP, {n})});
  return path_bytes::WithEnd(bytes);
}

class ProtocolDatabaseTest : public PlatformTest {
 protected:
  // The handle refers to the bytes inside the caller's vector, so the vector must not be resized
  // or destroyed while the path is still in use. The check is an EXPECT because a gtest ASSERT
  // cannot be used in a function that returns a value.
  EFI_HANDLE WithPath(std::vector<UINT8>& path, const EFI_GUID* also = nullptr) {
    EFI_HANDLE h = nullptr;
    // The argument list ends at the first null GUID. With also left null, the list stops right
    // after the path and &port_ is never read as part of a pair; with a GUID, &port_ becomes its
    // interface.
    EXPECT_EQ(bs()->InstallMultipleProtocolInterfaces(&h, &gEfiDevicePathProtocolGuid, AsPath(path),
                                                      also, &port_, nullptr),
              EFI_SUCCESS);
    return h;
  }
  // What counts is that these have three distinct addresses. The tests compare interface pointers
  // and never look at the integers' values.
  int bus_ = 0, port_ = 0, other_ = 0;
};

TEST_F(ProtocolDatabaseTest, InstallMultiplePutsEveryPairOnOneNewHandle) {
  EFI_HANDLE h = nullptr;
  ASSERT_EQ(bs()->InstallMultipleProtocolInterfaces(&h, &kToyBusGuid, &bus_, &kToyPortGuid, &port_,
                                                    nullptr),
            EFI_SUCCESS);
  ASSERT_NE(h, nullptr);
  VOID* iface = nullptr;
  EXPECT_EQ(bs()->HandleProtocol(h, &kToyPortGuid, &iface), EFI_SUCCESS);
  EXPECT_EQ(iface, &port_);
  // The lookup by the other GUID has to give the same single handle, which shows that the two
  // pairs did not end up on two handles.
  EXPECT_EQ(platform().HandlesWith(kToyBusGuid), std::vector<EFI_HANDLE>{h});
}

TEST_F(ProtocolDatabaseTest, InstallMultipleIsAllOrNothing) {
  EFI_HANDLE h = toy::NewController(&bus_);
  // The port comes first on purpose: it can be installed, and the bus then fails because the
  // handle already has one. The port must therefore be taken off again, leaving the one protocol
  // the handle started with.
  EXPECT_EQ(bs()->InstallMultipleProtocolInterfaces(&h, &kToyPortGuid, &port_, &kToyBusGuid, &bus_,
                                                    nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(platform().ProtocolsOn(h).size(), 1u);
  EXPECT_EQ(platform().InterfaceOn(h, kToyPortGuid), nullptr);

  EFI_HANDLE fresh = nullptr;
  // The same GUID twice in one call clashes with itself. Since the handle would have been made by
  // this very call, the failure must leave the caller's variable null and no handle carrying the
  // port.
  EXPECT_EQ(bs()->InstallMultipleProtocolInterfaces(&fresh, &kToyPortGuid, &port_, &kToyPortGuid,
                                                    &other_, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(fresh, nullptr);
  EXPECT_TRUE(platform().HandlesWith(kToyPortGuid).empty());
}

TEST_F(ProtocolDatabaseTest, InstallMultipleRefusesADevicePathAlreadyPresent) {
  std::vector<UINT8> path = PathOf({1, 2});
  WithPath(path);
  // A second vector with equal bytes at another address, so the refusal has to come from comparing
  // the paths' contents and not their pointers.
  std::vector<UINT8> same = PathOf({1, 2});
  EFI_HANDLE h = nullptr;
  EXPECT_EQ(bs()->InstallMultipleProtocolInterfaces(&h, &kToyBusGuid, &bus_,
                                                    &gEfiDevicePathProtocolGuid, AsPath(same),
                                                    nullptr),
            EFI_ALREADY_STARTED);
  EXPECT_EQ(h, nullptr);
  // The bus pair precedes the refused path, so a count of one also shows that no handle was left
  // behind carrying just the bus.
  EXPECT_EQ(platform().Handles().size(), 1u);

  // An existing path that is a mere prefix of the new one is no duplicate: {1, 2} is present and
  // {1, 2, 3} still goes in.
  std::vector<UINT8> longer = PathOf({1, 2, 3});
  EXPECT_EQ(bs()->InstallMultipleProtocolInterfaces(&h, &gEfiDevicePathProtocolGuid, AsPath(longer),
                                                    nullptr),
            EFI_SUCCESS);
}

// A handle that lost its last protocol is gone with its record, and its value never
// comes back for a handle made later.
TEST_F(ProtocolDatabaseTest, AGoneHandleIsFreedAndNeverNamesANewOne) {
  // The baseline is taken before anything is installed, so the later comparisons hold whatever
  // number of records the platform starts with.
  const size_t records = platform().HandleRecords();
  EFI_HANDLE gone = nullptr;
  ASSERT_EQ(bs()->InstallProtocolInterface(&gone, &kToyPortGuid, EFI_NATIVE_INTERFACE, &port_), EFI_SUCCESS);
  ASSERT_EQ(bs()->UninstallProtocolInterface(gone, &kToyPortGuid, &port_), EFI_SUCCESS);
  EXPECT_EQ(platform().HandleRecords(), records);

  std::vector<EFI_HANDLE> made(64, nullptr);
  // Each round drops its handle before the next is made, which gives freed storage every chance to
  // be reused. If handle values were bare addresses of records, one of the 64 could well equal the
  // gone one.
  for (EFI_HANDLE& h : made) {
    ASSERT_EQ(bs()->InstallProtocolInterface(&h, &kToyPortGuid, EFI_NATIVE_INTERFACE, &port_), EFI_SUCCESS);
    EXPECT_NE(h, gone);
    ASSERT_EQ(bs()->UninstallProtocolInterface(h, &kToyPortGuid, &port_), EFI_SUCCESS);
  }
  EXPECT_EQ(platform().HandleRecords(), records);
  EXPECT_FALSE(platform().IsHandle(gone));
  // A non-null handle asks for an install on an existing handle, so a stale value must be refused
  // and not quietly turned into a new handle.
  EXPECT_EQ(bs()->InstallProtocolInterface(&gone, &kToyPortGuid, EFI_NATIVE_INTERFACE, &port_),
            EFI_INVALID_PARAMETER);
}

// An uninstall that took a handle's last protocol and then failed puts everything
// back on the same handle.
TEST_F(ProtocolDatabaseTest, FailedUninstallThatEmptiedTheHandlePutsItBack) {
  EFI_HANDLE h = nullptr;
  ASSERT_EQ(bs()->InstallMultipleProtocolInterfaces(&h, &kToyBusGuid, &bus_, &kToyPortGuid, &port_, nullptr),
            EFI_SUCCESS);
  // The first two pairs match and come off, which empties the handle; the third was never
  // installed, so the call fails at that point and has to undo both removals.
  EXPECT_EQ(bs()->UninstallMultipleProtocolInterfaces(h, &kToyBusGuid, &bus_, &kToyPortGuid, &port_,
                                                      &kToyOtherGuid, &other_, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_TRUE(platform().IsHandle(h));
  EXPECT_EQ(platform().InterfaceOn(h, kToyBusGuid), &bus_);
  EXPECT_EQ(platform().InterfaceOn(h, kToyPortGuid), &port_);
  // Uninstalling the two real pairs now succeeds, so the restored entries are usable again and not
  // just visible to the queries.
  EXPECT_EQ(bs()->UninstallMultipleProtocolInterfaces(h, &kToyBusGuid, &bus_, &kToyPortGuid, &port_, nullptr),
            EFI_SUCCESS);
}

// A path in pool memory, in a block of exactly its size, so that a walk past its
// end leaves the block.
EFI_DEVICE_PATH_PROTOCOL* InPool(EFI_BOOT_SERVICES* bs, const std::vector<UINT8>& bytes) {
  VOID* memory = nullptr;
  EXPECT_EQ(bs->AllocatePool(EfiBootServicesData, bytes.size(), &memory), EFI_SUCCESS);
  std::memcpy(memory, bytes.data(), bytes.size());
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(memory);
}

// A path ends at FF FF as it does at 7F FF, and no walk reads past the block that
// holds the path, ended or not.
TEST_F(ProtocolDatabaseTest, PathsEndAtEitherEndTypeAndWithinTheirBlock) {
  std::vector<UINT8> path = PathOf({1, 2});
  const EFI_HANDLE existing = WithPath(path);
  std::vector<UINT8> alias_ended = PathOf({1, 2});
  // The end node is the last 4 bytes and its first byte is the type, so this turns the type at
  // offset 10 from 7F to FF and leaves the subtype alone.
  alias_ended[alias_ended.size() - 4] = 0xFF;
  // Just the two nodes, 10 bytes, with no end node at all. In a pool block of that size, the
  // block's own end is what has to stop the walk.
  std::vector<UINT8> unended(path.begin(), path.end() - 4);

  EFI_DEVICE_PATH_PROTOCOL* alias = InPool(bs(), alias_ended);
  EFI_DEVICE_PATH_PROTOCOL* remaining = alias;
  EFI_HANDLE found = nullptr;
  ASSERT_EQ(bs()->LocateDevicePath(&gEfiDevicePathProtocolGuid, &remaining, &found), EFI_SUCCESS);
  EXPECT_EQ(found, existing);
  // Both 5-byte nodes matched, so the remaining path starts at offset 10, on the FF FF end node.
  EXPECT_EQ(reinterpret_cast<UINT8*>(remaining) - reinterpret_cast<UINT8*>(alias), 10);
  EFI_HANDLE h = nullptr;
  // With the end types treated alike, this path equals the one already installed and is refused as
  // a duplicate. The handle stays null, so the later install of the cut path makes a new one.
  EXPECT_EQ(bs()->InstallMultipleProtocolInterfaces(&h, &gEfiDevicePathProtocolGuid, alias, nullptr),
            EFI_ALREADY_STARTED);

  EFI_DEVICE_PATH_PROTOCOL* cut = InPool(bs(), unended);
  remaining = cut;
  ASSERT_EQ(bs()->LocateDevicePath(&gEfiDevicePathProtocolGuid, &remaining, &found), EFI_SUCCESS);
  // The advance of 10 equals the whole block, so the remaining pointer now sits at its very end
  // and must not be dereferenced.
  EXPECT_EQ(reinterpret_cast<UINT8*>(remaining) - reinterpret_cast<UINT8*>(cut), 10);
  // Locating accepts the unended path as matching {1, 2}, yet installing it is not refused:
  // without an end node it does not count as the same path.
  EXPECT_EQ(bs()->InstallMultipleProtocolInterfaces(&h, &gEfiDevicePathProtocolGuid, cut, nullptr),
            EFI_SUCCESS);
  // The path has to leave the database before its block is freed, or the handle would keep a
  // pointer to released memory.
  EXPECT_EQ(bs()->UninstallMultipleProtocolInterfaces(h, &gEfiDevicePathProtocolGuid, cut, nullptr),
            EFI_SUCCESS);
  bs()->FreePool(alias);
  bs()->FreePool(cut);
}

TEST_F(ProtocolDatabaseTest, ProtocolOnAHandleOnlyOnce) {
  EFI_HANDLE h = toy::NewController(&bus_);
  // A different interface pointer makes no difference: a handle holds one interface per GUID, and
  // the refused install must not replace the first one.
  EXPECT_EQ(bs()->InstallProtocolInterface(&h, &kToyBusGuid, EFI_NATIVE_INTERFACE, &other_),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(platform().InterfaceOn(h, kToyBusGuid), &bus_);
}

TEST_F(ProtocolDatabaseTest, AHandleLeftWithoutProtocolsDisappears) {
  EFI_HANDLE h = nullptr;
  bs()->InstallMultipleProtocolInterfaces(&h, &kToyBusGuid, &bus_, &kToyPortGuid, &port_, nullptr);
  // The GUID is right but the interface pointer is not, so nothing is removed. The following call
  // relies on that, since it needs both pairs still in place.
  EXPECT_EQ(bs()->UninstallProtocolInterface(h, &kToyBusGuid, &other_), EFI_NOT_FOUND);
  EXPECT_EQ(bs()->UninstallMultipleProtocolInterfaces(h, &kToyBusGuid, &bus_, &kToyPortGuid, &port_,
                                                      nullptr),
            EFI_SUCCESS);
  EXPECT_FALSE(platform().IsHandle(h));
  VOID* iface = nullptr;
  // The stale handle itself is the invalid parameter here; a live handle that merely lacks a
  // protocol is a different case.
  EXPECT_EQ(bs()->HandleProtocol(h, &kToyBusGuid, &iface), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs()->InstallProtocolInterface(&h, &kToyBusGuid, EFI_NATIVE_INTERFACE, &bus_),
            EFI_INVALID_PARAMETER);
}

TEST_F(ProtocolDatabaseTest, UninstallTakesGetProtocolOpensAlong) {
  EFI_HANDLE agent = toy::NewController(&other_);
  EFI_HANDLE h = nullptr;
  bs()->InstallProtocolInterface(&h, &kToyPortGuid, EFI_NATIVE_INTERFACE, &port_);
  VOID* iface = nullptr;
  // An open with GET_PROTOCOL leaves a record of the agent but does not hold the interface in
  // place, so the uninstall below succeeds without a CloseProtocol.
  bs()->OpenProtocol(h, &kToyPortGuid, &iface, agent, h, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  EXPECT_EQ(bs()->UninstallProtocolInterface(h, &kToyPortGuid, &port_), EFI_SUCCESS);

  // An open BY_CHILD_CONTROLLER is a child still using the interface.
  EFI_HANDLE parent = toy::NewController(&bus_);
  bs()->OpenProtocol(parent, &kToyBusGuid, &iface, agent, agent,
                     EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  EXPECT_EQ(bs()->UninstallProtocolInterface(parent, &kToyBusGuid, &bus_), EFI_ACCESS_DENIED);
}

TEST_F(ProtocolDatabaseTest, LocateDevicePathFindsTheLongestPrefixAndAdvancesThePath) {
  std::vector<UINT8> root = PathOf({1});
  std::vector<UINT8> bridge = PathOf({1, 2});
  std::vector<UINT8> unrelated = PathOf({9});
  std::vector<UINT8> no_port = PathOf({1, 2, 3});
  // Four handles compete: {1} and {1, 2} with the port, {9} with the port but no common prefix,
  // and {1, 2, 3} without the port.
  EFI_HANDLE root_handle = WithPath(root, &kToyPortGuid);
  EFI_HANDLE bridge_handle = WithPath(bridge, &kToyPortGuid);
  WithPath(unrelated, &kToyPortGuid);
  WithPath(no_port);  // the longest match, but without the protocol asked for

  std::vector<UINT8> wanted = PathOf({1, 2, 3, 4});
  EFI_DEVICE_PATH_PROTOCOL* remaining = AsPath(wanted);
  EFI_HANDLE found = nullptr;
  ASSERT_EQ(bs()->LocateDevicePath(&kToyPortGuid, &remaining, &found), EFI_SUCCESS);
  EXPECT_EQ(found, bridge_handle);
  // Two of the four nodes are matched, 2 times 5 bytes, so the remaining path begins at node 3.
  EXPECT_EQ(reinterpret_cast<UINT8*>(remaining), wanted.data() + 10);

  std::vector<UINT8> sibling = PathOf({1, 7});
  remaining = AsPath(sibling);
  ASSERT_EQ(bs()->LocateDevicePath(&kToyPortGuid, &remaining, &found), EFI_SUCCESS);
  // For {1, 7} the handle at {1, 2} is no prefix, since its second node differs, and the search
  // falls back to {1}.
  EXPECT_EQ(found, root_handle);

  std::vector<UINT8> elsewhere = PathOf({5});
  remaining = AsPath(elsewhere);
  EXPECT_EQ(bs()->LocateDevicePath(&kToyPortGuid, &remaining, &found), EFI_NOT_FOUND);
  // A failed search leaves the caller's path pointer where it was.
  EXPECT_EQ(remaining, AsPath(elsewhere));
}

TEST_F(ProtocolDatabaseTest, LocateHandleBufferGivesAPoolBufferTheCallerFrees) {
  EFI_HANDLE a = toy::NewController(&bus_);
  EFI_HANDLE b = nullptr;
  bs()->InstallProtocolInterface(&b, &kToyPortGuid, EFI_NATIVE_INTERFACE, &port_);
  EFI_HANDLE* handles = nullptr;
  UINTN count = 0;

  ASSERT_EQ(bs()->LocateHandleBuffer(ByProtocol, &kToyPortGuid, nullptr, &count, &handles),
            EFI_SUCCESS);
  EXPECT_EQ(std::vector<EFI_HANDLE>(handles, handles + count), std::vector<EFI_HANDLE>{b});
  // The same variable receives the next buffer, so this one is freed first; otherwise its address
  // would be lost.
  bs()->FreePool(handles);
  ASSERT_EQ(bs()->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles), EFI_SUCCESS);
  // The vector comparison is ordered, so the handles must come in the order in which they were
  // made.
  EXPECT_EQ(std::vector<EFI_HANDLE>(handles, handles + count), (std::vector<EFI_HANDLE>{a, b}));
  bs()->FreePool(handles);
  EXPECT_EQ(bs()->LocateHandleBuffer(ByProtocol, &kToyOtherGuid, nullptr, &count, &handles),
            EFI_NOT_FOUND);
}

VOID EFIAPI CountSignal(EFI_EVENT, VOID* context) { ++*static_cast<int*>(context); }

TEST_F(ProtocolDatabaseTest, RegisteredNotificationHandsOutEachNewInterfaceOnce) {
  int signals = 0;
  EFI_EVENT event = nullptr;
  ASSERT_EQ(bs()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountSignal, &signals, &event),
            EFI_SUCCESS);
  VOID* registration = nullptr;
  ASSERT_EQ(bs()->RegisterProtocolNotify(&kToyPortGuid, event, &registration), EFI_SUCCESS);
  VOID* iface = nullptr;
  // The registration key limits the search to interfaces installed since it was made, and there
  // are none yet.
  EXPECT_EQ(bs()->LocateProtocol(&kToyPortGuid, registration, &iface), EFI_NOT_FOUND);

  EFI_HANDLE first = nullptr, second = nullptr;
  bs()->InstallProtocolInterface(&first, &kToyPortGuid, EFI_NATIVE_INTERFACE, &port_);
  bs()->InstallProtocolInterface(&second, &kToyPortGuid, EFI_NATIVE_INTERFACE, &other_);
  EXPECT_EQ(signals, 2);
  // Asked for another protocol, the registration hands out nothing and keeps its news.
  EXPECT_EQ(bs()->LocateProtocol(&kToyBusGuid, registration, &iface), EFI_NOT_FOUND);
  EXPECT_EQ(bs()->LocateProtocol(&kToyPortGuid, registration, &iface), EFI_SUCCESS);
  // News comes out oldest first, and each successful call uses up one entry: &port_, then &other_,
  // then nothing.
  EXPECT_EQ(iface, &port_);
  EXPECT_EQ(bs()->LocateProtocol(&kToyPortGuid, registration, &iface), EFI_SUCCESS);
  EXPECT_EQ(iface, &other_);
  EXPECT_EQ(bs()->LocateProtocol(&kToyPortGuid, registration, &iface), EFI_NOT_FOUND);
  EXPECT_EQ(iface, nullptr);

  // A reinstall is news too, with the new interface.
  EXPECT_EQ(bs()->ReinstallProtocolInterface(first, &kToyPortGuid, &port_, &bus_), EFI_SUCCESS);
  EXPECT_EQ(signals, 3);
  EXPECT_EQ(bs()->LocateProtocol(&kToyPortGuid, registration, &iface), EFI_SUCCESS);
  EXPECT_EQ(iface, &bus_);

  // Closing the event ends the registration, and its key never names a later one.
  bs()->CloseEvent(event);
  EFI_EVENT later = nullptr;
  ASSERT_EQ(bs()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountSignal, &signals, &later), EFI_SUCCESS);
  VOID* later_registration = nullptr;
  ASSERT_EQ(bs()->RegisterProtocolNotify(&kToyPortGuid, later, &later_registration), EFI_SUCCESS);
  EXPECT_NE(later_registration, registration);
  EFI_HANDLE third = nullptr;
  bs()->InstallProtocolInterface(&third, &kToyPortGuid, EFI_NATIVE_INTERFACE, &port_);
  EXPECT_EQ(bs()->LocateProtocol(&kToyPortGuid, registration, &iface), EFI_NOT_FOUND);
  EXPECT_EQ(bs()->LocateProtocol(&kToyPortGuid, later_registration, &iface), EFI_SUCCESS);
  // The first handle still carries the port with &bus_ and the second with &other_, so &port_ can
  // only come from the third: a registration does not hand out what was installed before it.
  EXPECT_EQ(iface, &port_);
}

// Lives on the test's stack and is filled in by NoteBusPresence. The flag is overwritten at every
// call, so it describes the last one, which is why the test also checks that there was exactly
// one.
struct Seen {
  int calls = 0;
  bool bus_was_there = false;
};

VOID EFIAPI NoteBusPresence(EFI_EVENT, VOID* context) {
  auto* seen = static_cast<Seen*>(context);
  ++seen->calls;
  // The callback gets nothing but the context, so it reaches the database through the current
  // platform and sees it as it stands at the moment of the notification.
  seen->bus_was_there = !host::Platform::Current().HandlesWith(kToyBusGuid).empty();
}

TEST_F(ProtocolDatabaseTest, InstallNotificationsOfAMultipleInstallRunAfterAllOfIt) {
  Seen seen;
  EFI_EVENT event = nullptr;
  ASSERT_EQ(bs()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NoteBusPresence, &seen, &event),
            EFI_SUCCESS);
  VOID* registration = nullptr;
  bs()->RegisterProtocolNotify(&kToyPortGuid, event, &registration);
  EFI_HANDLE h = nullptr;
  // The watched port is listed before the bus. A notification sent right after its own pair would
  // find no bus, and the flag would stay false.
  bs()->InstallMultipleProtocolInterfaces(&h, &kToyPortGuid, &port_, &kToyBusGuid, &bus_, nullptr);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_TRUE(seen.bus_was_there);
}

TEST_F(ProtocolDatabaseTest, LocateProtocolGivesTheFirstInstalledInterface) {
  // Starts out non-null so that the null check below proves that the failed call cleared it.
  VOID* iface = &other_;
  EXPECT_EQ(bs()->LocateProtocol(&kToyPortGuid, nullptr, &iface), EFI_NOT_FOUND);
  EXPECT_EQ(iface, nullptr);
  EFI_HANDLE a = nullptr, b = nullptr;
  bs()->InstallProtocolInterface(&a, &kToyPortGuid, EFI_NATIVE_INTERFACE, &port_);
  bs()->InstallProtocolInterface(&b, &kToyPortGuid, EFI_NATIVE_INTERFACE, &other_);
  EXPECT_EQ(bs()->LocateProtocol(&kToyPortGuid, nullptr, &iface), EFI_SUCCESS);
  EXPECT_EQ(iface, &port_);
}

}  // namespace
