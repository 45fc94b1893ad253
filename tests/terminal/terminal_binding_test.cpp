// The terminal driver's binding as the firmware's connect and disconnect logic
// drives it: which controllers it takes, what a start builds and what it leaves
// behind when it fails, and what a stop releases.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "core/device_path_util.h"
#include "terminal/input/key_notify.h"
#include "terminal/input/text_input.h"
#include "terminal/terminal_record.h"
#include "terminal/terminal_table.h"
#include "terminal/terminal_types.h"
#include "tests/fixture/device_path_bytes.h"
#include "platform/rendered_screen.h"
#include "tests/fixture/stack_fixture.h"
#include "include/uefi/terminal_guids.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

// A key notification that does nothing.
EFI_STATUS EFIAPI AcceptKey(EFI_KEY_DATA*) { return EFI_SUCCESS; }

using namespace path_bytes;

Bytes VendorNode(const EFI_GUID& guid, uint16_t length = sizeof(VENDOR_DEVICE_PATH)) {
  return MessagingVendorOfLength(guid, length);
}

const EFI_GUID kUnknownGuid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

bool GuidIs(const EFI_DEVICE_PATH_PROTOCOL* node, const EFI_GUID& guid) {
  return std::memcmp(&reinterpret_cast<const VENDOR_DEVICE_PATH*>(node)->Guid, &guid, sizeof(guid)) == 0;
}

size_t TerminalTableCount() {
  size_t n = 0;
  for (size_t i = 0; i < TERMINAL_TABLE_ENTRIES; i++) n += TerminalTable[i] != nullptr;
  return n;
}

class Binding : public StackTest {
 protected:
  // A machine with COM1 alone, `setup` stored as it stands, and the port's serial
  // driver connected with no terminal on it yet.
  EFI_HANDLE Com1SerialOnly() {
    BuildMachine({Com1()});
    StoreSetup();
    return ConnectSerialOnly(0);
  }

  // COM1 and COM2 on a fresh machine, COM1's terminal started and a notification
  // for 'a' registered through its extended input.
  void StartCom1WithKeyA(TerminalChild* com1, EFI_HANDLE* handle) {
    BuildMachine({Com1(), Com2()});
    StoreSetup();
    ASSERT_EQ(Connect(0), EFI_SUCCESS);
    *com1 = Terminal(0).value();
    EFI_KEY_DATA key{};
    key.Key.UnicodeChar = u'a';
    ASSERT_EQ(com1->input_ex->RegisterKeyNotify(com1->input_ex, &key, AcceptKey, handle), EFI_SUCCESS);
  }

  EFI_STATUS Supported(EFI_HANDLE controller, const Bytes* remaining) {
    Bytes copy = remaining ? *remaining : Bytes{};
    return TerminalBinding()->Supported(TerminalBinding(), controller,
                                            remaining ? reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(copy.data())
                                                      : nullptr);
  }
};

// ---- Supported ----

struct RemainingCase {
  const char* name;
  Bytes remaining;
  EFI_STATUS status;
};

const RemainingCase kRemainingCases[] = {
    {"Vt100Node", WithEnd(VendorNode(EFI_VT_100_GUID)), EFI_SUCCESS},
    {"Vt100PlusNode", WithEnd(VendorNode(EFI_VT_100_PLUS_GUID)), EFI_SUCCESS},
    {"VtUtf8Node", WithEnd(VendorNode(EFI_VT_UTF8_GUID)), EFI_SUCCESS},
    {"PcAnsiNode", WithEnd(VendorNode(EFI_PC_ANSI_GUID)), EFI_SUCCESS},
    {"UnknownVendorGuid", WithEnd(VendorNode(kUnknownGuid)), EFI_UNSUPPORTED},
    {"EndNodeOnly", WithEnd({}), EFI_UNSUPPORTED},
    // The GUID of a vendor node only 4 bytes long lies outside it: not a type node.
    {"VendorNodeWithoutGuid", WithEnd(Bytes{MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, 4, 0}), EFI_UNSUPPORTED},
    {"UartNode", WithEnd(Bytes{MESSAGING_DEVICE_PATH, MSG_UART_DP, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0}),
     EFI_UNSUPPORTED},
};

class SupportedRemaining : public Binding, public testing::WithParamInterface<RemainingCase> {};

TEST_P(SupportedRemaining, AcceptsOnlyTheFourTerminalTypes) {
  EFI_HANDLE serial = Com1SerialOnly();
  EXPECT_EQ(Supported(serial, &GetParam().remaining), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Paths, SupportedRemaining, testing::ValuesIn(kRemainingCases), RowName());

using BindingForms = BothForms<Binding>;
INSTANTIATE_BOTH_FORMS(BindingForms);

TEST_P(BindingForms, SupportedTakesAFreeSerialPortWithADevicePath) {
  EFI_HANDLE serial = Com1SerialOnly();
  EXPECT_EQ(Supported(serial, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(platform().OpensOf(serial, gEfiSerialIoProtocolGuid).empty()) << "Supported lets go again";

  ASSERT_EQ(bs()->ConnectController(serial, nullptr, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(Supported(serial, nullptr), EFI_UNSUPPORTED) << "the port is held by its terminal";
  EXPECT_EQ(Supported(machine().Port(0).Handle(), nullptr), EFI_UNSUPPORTED) << "no serial I/O protocol";
}

TEST_P(BindingForms, SupportedRefusesASerialPortWithoutDevicePath) {
  host::DebuggerPort& port = InstallDebuggerPort();
  EFI_HANDLE bare = nullptr;
  ASSERT_EQ(bs()->InstallMultipleProtocolInterfaces(&bare, &gEfiSerialIoProtocolGuid, port.Protocol(), nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(Supported(bare, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(bs()->UninstallMultipleProtocolInterfaces(bare, &gEfiSerialIoProtocolGuid, port.Protocol(), nullptr),
            EFI_SUCCESS);
}

// ---- Start ----

// The type always comes from the port's options; a type node in RemainingDevicePath
// only selects the controllers Supported takes, and is rewritten in the caller's
// buffer to the type the port is set to.
TEST_P(BindingForms, RemainingTypeNodeIsRewrittenToThePortsType) {
  setup.ports[0].terminal_type = host::setup_terminal::kPcAnsi;
  EFI_HANDLE serial = Com1SerialOnly();

  Bytes remaining = WithEnd(VendorNode(EFI_VT_100_GUID));
  auto* node = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(remaining.data());
  ASSERT_EQ(bs()->ConnectController(serial, nullptr, node, FALSE), EFI_SUCCESS);

  std::optional<TerminalChild> t = TerminalOn(serial);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->Record()->TerminalType, TerminalTypePcAnsi);
  EXPECT_TRUE(GuidIs(LastDevicePathNode(t->path), EFI_PC_ANSI_GUID));
  EXPECT_TRUE(GuidIs(node, EFI_PC_ANSI_GUID)) << "the caller's node names the port's type";
}

TEST_P(BindingForms, StartRefusesAControllerThatIsNoKnownPort) {
  EFI_HANDLE serial = Com1SerialOnly();
  EXPECT_EQ(TerminalBinding()->Start(TerminalBinding(), machine().Port(0).Handle(), nullptr),
            EFI_DEVICE_ERROR);
  // A remaining node that is not a vendor node fails the start after the port was taken.
  Bytes uart = WithEnd(Bytes{MESSAGING_DEVICE_PATH, MSG_UART_DP, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0});
  EXPECT_EQ(TerminalBinding()->Start(TerminalBinding(), serial,
                                         reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(uart.data())),
            EFI_DEVICE_ERROR);
  EXPECT_TRUE(platform().OpensOf(serial, gEfiSerialIoProtocolGuid).empty());
  EXPECT_FALSE(TerminalOn(serial).has_value());
}

// Registrations made through a terminal are dropped, and freed, when another
// terminal starts; their handles are refused from then on.
TEST_F(Binding, ALaterStartDropsEveryKeyNotification) {
  TerminalChild com1;
  EFI_HANDLE handle = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartCom1WithKeyA(&com1, &handle));
  ASSERT_NE(KeyNotifyList.Head, nullptr);

  ASSERT_EQ(Connect(1), EFI_SUCCESS);
  EXPECT_EQ(KeyNotifyList.Head, nullptr);
  EXPECT_EQ(KeyNotifyList.Tail, nullptr);
  EXPECT_FALSE(platform().FindBlock(handle).has_value()) << "the dropped entry was freed";
  EXPECT_EQ(com1.input_ex->UnregisterKeyNotify(com1.input_ex, handle), EFI_INVALID_PARAMETER);
}

// A port whose line sends every byte straight back is no terminal: its start fails
// before the registrations of the running terminals are touched.
TEST_F(Binding, UnusablePortIsRefusedAndLeavesKeyNotificationsAlone) {
  TerminalChild com1;
  EFI_HANDLE handle = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartCom1WithKeyA(&com1, &handle));

  EFI_HANDLE serial = ConnectSerialOnly(1);
  Line(1).WireTxToRx(true);
  EXPECT_EQ(TerminalBinding()->Start(TerminalBinding(), serial, nullptr), EFI_DEVICE_ERROR);
  EXPECT_FALSE(TerminalOn(serial).has_value());
  EXPECT_TRUE(platform().OpensOf(serial, gEfiSerialIoProtocolGuid).empty());
  EXPECT_NE(KeyNotifyList.Head, nullptr);
  EXPECT_EQ(com1.input_ex->UnregisterKeyNotify(com1.input_ex, handle), EFI_SUCCESS);
}

// A fifth Super I/O port gets no inventory slot and no terminal; a fifth terminal
// (the debugger's port) works but is not listed in TerminalTable.
TEST_F(Binding, FifthTerminalWorksOutsideTheTable) {
  BuildMachine({Com1(), Com2(), ComAt(2, 0x3E8, 5), ComAt(3, 0x2E8, 7), ComAt(4, 0x2F0, 10)});
  StoreSetup();
  ConnectAll();
  for (size_t port = 0; port < 4; port++) EXPECT_TRUE(Terminal(port).has_value()) << port;
  EXPECT_FALSE(Terminal(4).has_value());
  EXPECT_EQ(TerminalTableCount(), 4u);

  InstallDebuggerPort();
  ASSERT_EQ(ConnectDebuggerPort(), EFI_SUCCESS);
  TerminalChild fifth = TerminalOn(debugger().Handle()).value();
  for (size_t i = 0; i < TERMINAL_TABLE_ENTRIES; i++) EXPECT_NE(TerminalTable[i], fifth.Record());
  debugger().ClearSent();
  EXPECT_EQ(fifth.output->OutputString(fifth.output, u"ok"), EFI_SUCCESS);
  EXPECT_EQ(debugger().Sent(), "ok");
}

// Every terminal draws from the one shadow screen; Ctrl-R typed on any of them
// repaints them all and puts each cursor back. (Two debug agents' ports, whose far
// ends take a whole repainted screen at once.)
TEST_P(BindingForms, CtrlRRepaintsEveryTerminalFromTheSharedScreen) {
  StoreSetup();
  InstallDebuggerPort();
  InstallDebuggerPort();
  ASSERT_EQ(ConnectDebuggerPort(0), EFI_SUCCESS);
  ASSERT_EQ(ConnectDebuggerPort(1), EFI_SUCCESS);
  TerminalChild first = TerminalOn(debugger(0).Handle()).value();
  TerminalChild second = TerminalOn(debugger(1).Handle()).value();
  ASSERT_EQ(first.output->OutputString(first.output, u"Hi"), EFI_SUCCESS);
  debugger(0).ClearSent();
  debugger(1).ClearSent();

  debugger(1).Send("\x12");
  EXPECT_FALSE(ReadKey(second.input, 0).has_value()) << "Ctrl-R is not delivered as a key";

  // Each far end shows "Hi" on an otherwise empty screen, its cursor back where it
  // was: after "Hi" on the first terminal, home on the second.
  const struct {
    std::string sent;
    int cursor_column;
  } far_ends[] = {{debugger(0).Sent(), 2}, {debugger(1).Sent(), 0}};
  for (const auto& far_end : far_ends) {
    EXPECT_EQ(far_end.sent.rfind(Esc("[2J"), 0), 0u) << far_end.sent.substr(0, 40);
    host::RenderedScreen screen(80, 25, /*utf8=*/false);
    screen.Feed("junk left on the screen\r\n");
    screen.Feed(far_end.sent);
    EXPECT_EQ(screen.RowText(0), "Hi" + std::string(78, ' '));
    for (int row = 1; row < 25; row++) EXPECT_EQ(screen.RowText(row), std::string(80, ' ')) << row;
    EXPECT_EQ(screen.CursorRow(), 0);
    EXPECT_EQ(screen.CursorColumn(), far_end.cursor_column);
  }
}

// ---- Failures of Start ----

// Fails each pool allocation that a start makes, one at a time: every failure gives
// a start that failed cleanly (the port free, nothing held, nothing leaked) or a
// terminal that works.
TEST_P(BindingForms, AllocationFailureAtEachPointOfStartLeavesNothingBehind) {
  auto allocation_serial = [this] {
    VOID* probe = nullptr;
    EXPECT_EQ(bs()->AllocatePool(EfiBootServicesData, 1, &probe), EFI_SUCCESS);
    const uint64_t serial = platform().FindBlock(probe)->serial;
    bs()->FreePool(probe);
    return serial;
  };
  auto prepare = [this] {
    BuildMachine({Com1()});
    setup.spcr.enable = 1;
    StoreSetup();
    InstallAcpiSupport();
    return ConnectSerialOnly(0);
  };

  EFI_HANDLE serial = prepare();
  const uint64_t before = allocation_serial();
  ASSERT_EQ(TerminalBinding()->Start(TerminalBinding(), serial, nullptr), EFI_SUCCESS);
  const size_t allocations = allocation_serial() - before - 1;
  ASSERT_GT(allocations, 3u);

  std::set<EFI_STATUS> seen;
  for (size_t nth = 1; nth <= allocations; nth++) {
    SCOPED_TRACE(testing::Message() << "allocation " << nth << " of " << allocations);
    RebootStack();
    serial = prepare();
    const size_t events = platform().LiveEventsSinceEntry();
    platform().FailAllocation(nth);
    const EFI_STATUS status = TerminalBinding()->Start(TerminalBinding(), serial, nullptr);
    seen.insert(status);
    if (status == EFI_SUCCESS) {
      EXPECT_TRUE(TerminalOn(serial).has_value());
    } else {
      EXPECT_TRUE(status == EFI_DEVICE_ERROR || status == EFI_OUT_OF_RESOURCES) << status;
      EXPECT_FALSE(TerminalOn(serial).has_value());
      EXPECT_TRUE(platform().OpensOf(serial, gEfiSerialIoProtocolGuid).empty());
      EXPECT_EQ(platform().LiveEventsSinceEntry(), events);
      EXPECT_EQ(TerminalBinding()->Start(TerminalBinding(), serial, nullptr), EFI_SUCCESS)
          << "the port can be started again";
    }
    EXPECT_EQ(machine().Teardown(), EFI_SUCCESS);
    EXPECT_EQ(platform().LiveBlocksSinceEntry(), 0u);
    EXPECT_EQ(platform().BadFrees(), 0u);
  }
  EXPECT_TRUE(seen.count(EFI_OUT_OF_RESOURCES)) << "the record's allocation";
  EXPECT_TRUE(seen.count(EFI_DEVICE_ERROR)) << "the identification's path copies";
}

// The child's protocols cannot be installed (a handle with the very device path the
// child would get exists already): the events are closed, the port let go and the
// record freed, and the port can be started once the path is free again.
TEST_P(BindingForms, InstallFailureUndoesTheStart) {
  EFI_HANDLE serial = Com1SerialOnly();
  const auto* serial_path =
      static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(platform().InterfaceOn(serial, gEfiDevicePathProtocolGuid));
  // The child's path is put together here: in the PE form the image's allocating
  // routines linked into the test have no boot services of their own to call.
  const auto* serial_bytes = reinterpret_cast<const uint8_t*>(serial_path);
  const auto* node = reinterpret_cast<const uint8_t*>(&TerminalTypeTable[TerminalTypeVt100Plus].Node);
  const uint8_t end_node[END_DEVICE_PATH_LENGTH] = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE,
                                                    END_DEVICE_PATH_LENGTH, 0};
  Bytes taken(serial_bytes, serial_bytes + DevicePathSize(serial_path) - END_DEVICE_PATH_LENGTH);
  taken.insert(taken.end(), node, node + sizeof(TerminalTypeTable[TerminalTypeVt100Plus].Node));
  taken.insert(taken.end(), end_node, end_node + END_DEVICE_PATH_LENGTH);
  EFI_HANDLE squatter = nullptr;
  ASSERT_EQ(bs()->InstallMultipleProtocolInterfaces(&squatter, &gEfiDevicePathProtocolGuid, taken.data(), nullptr),
            EFI_SUCCESS);

  const size_t events = platform().LiveEventsSinceEntry();
  const size_t blocks = platform().LiveBlocksSinceEntry();
  EXPECT_EQ(TerminalBinding()->Start(TerminalBinding(), serial, nullptr), EFI_DEVICE_ERROR);
  EXPECT_FALSE(TerminalOn(serial).has_value());
  EXPECT_TRUE(platform().HandlesWith(gEfiSimpleTextOutProtocolGuid).empty());
  EXPECT_TRUE(platform().OpensOf(serial, gEfiSerialIoProtocolGuid).empty());
  EXPECT_EQ(platform().LiveEventsSinceEntry(), events);
  EXPECT_EQ(platform().LiveBlocksSinceEntry(), blocks);
  if (HostForm()) {  // the image's own table is visible in the host build only
    EXPECT_EQ(TerminalTableCount(), 0u);
  }

  ASSERT_EQ(bs()->UninstallMultipleProtocolInterfaces(squatter, &gEfiDevicePathProtocolGuid, taken.data(), nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(TerminalBinding()->Start(TerminalBinding(), serial, nullptr), EFI_SUCCESS);
}

// A console consumer that opens a terminal's output as soon as it is installed.
struct OutputGrabber {
  EFI_BOOT_SERVICES* bs;
  EFI_HANDLE consumer;
  VOID* registration;
  EFI_HANDLE child;
};

VOID EFIAPI GrabOutputOnInstall(EFI_EVENT, VOID* context) {
  auto* grab = static_cast<OutputGrabber*>(context);
  UINTN size = sizeof(grab->child);
  if (grab->bs->LocateHandle(ByRegisterNotify, nullptr, grab->registration, &size, &grab->child) != EFI_SUCCESS) {
    return;
  }
  VOID* output = nullptr;
  grab->bs->OpenProtocol(grab->child, &gEfiSimpleTextOutProtocolGuid, &output, grab->consumer, grab->child,
                         EFI_OPEN_PROTOCOL_BY_DRIVER);
}

// The line cannot be set up (the control-bit flow control) and the installed protocols will
// not come off again: the record stays, with its events and its hold on the port,
// since its interfaces are still installed.
TEST_F(Binding, UndoRefusedByAConsumerKeepsTheRecord) {
  setup.ports[0].flow_control = host::setup_flow::kControlBit;
  EFI_HANDLE serial = Com1SerialOnly();

  UINT32 consumer_marker = 0;
  const EFI_GUID kConsumerGuid = {0xC1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
  OutputGrabber grab = {bs(), nullptr, nullptr, nullptr};
  ASSERT_EQ(bs()->InstallMultipleProtocolInterfaces(&grab.consumer, &kConsumerGuid, &consumer_marker, nullptr),
            EFI_SUCCESS);
  EFI_EVENT notify = nullptr;
  ASSERT_EQ(bs()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, GrabOutputOnInstall, &grab, &notify), EFI_SUCCESS);
  ASSERT_EQ(bs()->RegisterProtocolNotify(&gEfiSimpleTextOutProtocolGuid, notify, &grab.registration), EFI_SUCCESS);
  const size_t events = platform().LiveEventsSinceEntry();

  EXPECT_EQ(TerminalBinding()->Start(TerminalBinding(), serial, nullptr), EFI_DEVICE_ERROR);
  ASSERT_NE(grab.child, nullptr);
  auto* record = static_cast<TERMINAL_DEVICE*>(platform().InterfaceOn(grab.child, gEfiSimpleTextInProtocolGuid));
  ASSERT_NE(record, nullptr) << "the child keeps its protocols";
  EXPECT_TRUE(platform().FindBlock(record).has_value()) << "the record is not freed under its interfaces";
  EXPECT_EQ(platform().LiveEventsSinceEntry(), events + 6);
  EXPECT_EQ(platform().OpensOf(serial, gEfiSerialIoProtocolGuid).size(), 1u) << "the port stays held by the driver";
  EXPECT_TRUE(platform().ChildrenOf(serial, TerminalDriverHandle()).empty()) << "the child's open was closed";

  // Once the consumer lets go, what the record still owns can be taken down by hand.
  ASSERT_EQ(bs()->CloseProtocol(grab.child, &gEfiSimpleTextOutProtocolGuid, grab.consumer, grab.child), EFI_SUCCESS);
  ASSERT_EQ(UninstallTerminalProtocols(record, grab.child), EFI_SUCCESS);
  ASSERT_EQ(CloseTerminalInputEvents(record), EFI_SUCCESS);
  FreeTerminalRecord(record);
  EXPECT_EQ(bs()->CloseEvent(notify), EFI_SUCCESS);
  EXPECT_EQ(bs()->UninstallMultipleProtocolInterfaces(grab.consumer, &kConsumerGuid, &consumer_marker, nullptr),
            EFI_SUCCESS);
}

// ---- Stop ----

TEST_P(BindingForms, StartStopCyclesLeakNothing) {
  EFI_HANDLE serial = Com1SerialOnly();
  for (int cycle = 0; cycle < 20; cycle++) {
    ASSERT_EQ(bs()->ConnectController(serial, nullptr, nullptr, FALSE), EFI_SUCCESS) << cycle;
    ASSERT_EQ(bs()->DisconnectController(serial, nullptr, nullptr), EFI_SUCCESS) << cycle;
  }
  if (HostForm()) {  // the image's own table is visible in the host build only
    EXPECT_EQ(TerminalTableCount(), 0u);
  }
  EXPECT_TRUE(platform().OpensOf(serial, gEfiSerialIoProtocolGuid).empty());
  EXPECT_EQ(platform().HandlesWith(gEfiSimpleTextOutProtocolGuid).size(), 0u);
}

TEST_P(BindingForms, StopWithTwoChildrenStopsOnlyTheFirst) {
  BuildMachine({Com1()});
  StoreSetup();
  ConnectAll();
  EFI_HANDLE serial = SerialChild(0);
  TerminalChild t = Terminal(0).value();
  InstallDebuggerPort();
  ASSERT_EQ(ConnectDebuggerPort(), EFI_SUCCESS);
  TerminalChild other = TerminalOn(debugger().Handle()).value();

  EFI_HANDLE children[] = {t.handle, other.handle};
  EXPECT_EQ(TerminalBinding()->Stop(TerminalBinding(), serial, 2, children), EFI_SUCCESS);
  EXPECT_FALSE(platform().IsHandle(t.handle));
  EXPECT_TRUE(platform().IsHandle(other.handle));
  EXPECT_EQ(TerminalBinding()->Stop(TerminalBinding(), serial, 0, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(platform().OpensOf(serial, gEfiSerialIoProtocolGuid).empty());
  EXPECT_EQ(TerminalBinding()->Stop(TerminalBinding(), serial, 0, nullptr), EFI_DEVICE_ERROR)
      << "nothing left to close";
}

// A console consumer that will not let go of a terminal's output keeps the terminal
// alive; it stays in full service (holding its port for the child, listed in the
// table) until the consumer lets go, and can be stopped then.
TEST_P(BindingForms, StopRefusedByAConsumerKeepsTheTerminalInService) {
  BuildMachine({Com1()});
  StoreSetup();
  ConnectAll();
  TerminalChild t = Terminal(0).value();
  EFI_HANDLE serial = SerialChild(0);
  UINT32 consumer_marker = 0;
  EFI_HANDLE consumer = nullptr;
  const EFI_GUID kConsumerGuid = {0xC0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  ASSERT_EQ(bs()->InstallMultipleProtocolInterfaces(&consumer, &kConsumerGuid, &consumer_marker, nullptr),
            EFI_SUCCESS);
  VOID* held = nullptr;
  ASSERT_EQ(bs()->OpenProtocol(t.handle, &gEfiSimpleTextOutProtocolGuid, &held, consumer, t.handle,
                               EFI_OPEN_PROTOCOL_BY_DRIVER),
            EFI_SUCCESS);

  EXPECT_EQ(bs()->DisconnectController(serial, nullptr, nullptr), EFI_DEVICE_ERROR);
  ASSERT_TRUE(platform().IsHandle(t.handle));
  if (HostForm()) {  // the image's own table is visible in the host build only
    EXPECT_EQ(TerminalTableCount(), 1u);
  }
  EXPECT_EQ(platform().ChildrenOf(serial, TerminalDriverHandle()), std::vector<EFI_HANDLE>{t.handle});
  platform().AdvanceTime(10'000'000);
  Line(0).ClearReceived();
  EXPECT_EQ(t.output->OutputString(t.output, u"still here"), EFI_SUCCESS);
  platform().AdvanceTime(10'000'000);
  EXPECT_EQ(Line(0).ReceivedText(), "still here");

  EXPECT_EQ(bs()->CloseProtocol(t.handle, &gEfiSimpleTextOutProtocolGuid, consumer, t.handle), EFI_SUCCESS);
  EXPECT_EQ(bs()->DisconnectController(serial, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_FALSE(platform().IsHandle(t.handle));
  if (HostForm()) {  // the image's own table is visible in the host build only
    EXPECT_EQ(TerminalTableCount(), 0u);
  }
  EXPECT_EQ(bs()->UninstallMultipleProtocolInterfaces(consumer, &kConsumerGuid, &consumer_marker, nullptr),
            EFI_SUCCESS);
}

}  // namespace
