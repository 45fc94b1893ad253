// The SPCR table that tells the operating system which serial port carries the
// firmware console: built on the first start of the port that Setup names, from the
// port's Super I/O resources and Setup's console-table options.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <utility>

#include "acpi/acpi_support_notify.h"
#include "acpi/spcr_port.h"
#include "acpi/spcr_table.h"
#include "platform/hardware/super_io.h"
#include "terminal/port_settings.h"
#include "terminal/terminal_driver.h"
#include "tests/fixture/descriptor_lists.h"
#include "tests/fixture/device_path_bytes.h"
#include "tests/fixture/stack_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

using Bytes = std::vector<uint8_t>;

// The console-table options of the fixture's Setup, which the table carries as they stand.
constexpr uint8_t kBaud = host::setup_baud::k115200;
constexpr uint8_t kFlow = host::setup_spcr_flow::kRtsCts;
constexpr uint8_t kType = host::setup_terminal::kVtUtf8;

void PutLe(Bytes& table, size_t offset, uint64_t value, size_t size) {
  for (size_t i = 0; i < size; i++) table[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The table as the operating system reads it, before the checksum is set.
Bytes ExpectedTable(uint64_t base, uint8_t irq, uint8_t baud, uint8_t flow, uint8_t terminal_type) {
  Bytes t(80, 0);
  std::memcpy(&t[0], "SPCR", 4);
  PutLe(t, 4, 80, 4);
  t[8] = 1;
  std::memcpy(&t[10], "O R V\0", 6);
  std::memcpy(&t[16], "KELDORN\0", 8);
  PutLe(t, 24, 0x01072009, 4);
  std::memcpy(&t[28], "ORV.", 4);
  PutLe(t, 32, 5, 4);
  t[40] = 1;  // system I/O space
  t[41] = 8;  // register width
  PutLe(t, 44, base, 8);
  t[52] = 5;  // PC-AT 8259 IRQ and I/O SAPIC interrupt
  t[53] = irq;
  PutLe(t, 54, irq, 4);
  t[58] = baud;
  t[60] = 1;  // one stop bit
  t[61] = flow;
  t[62] = terminal_type;
  PutLe(t, 64, 0xFFFF, 2);
  PutLe(t, 66, 0xFFFF, 2);
  return t;
}

uint8_t ByteSum(const Bytes& bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), uint8_t{0},
                         [](uint8_t sum, uint8_t b) { return static_cast<uint8_t>(sum + b); });
}

// The bytes of a table with its checksum byte cleared, for comparing.
Bytes WithoutChecksum(Bytes table) {
  table[9] = 0;
  return table;
}

class SpcrOnStart : public StackTest {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    setup.spcr = {.enable = 1, .port = 0, .terminal_type = kType, .baud_rate = kBaud, .flow_control = kFlow};
  }
  // The image's own record of its notification; only the host build's is visible.
  bool NotifyEventOpen() {
    if (AcpiSupportNotifyEvent == nullptr) return false;
    return platform().DescribeEvent(AcpiSupportNotifyEvent).has_value();
  }
};

using SpcrOnStartForms = BothForms<SpcrOnStart>;
INSTANTIATE_BOTH_FORMS(SpcrOnStartForms);

TEST_P(SpcrOnStartForms, DescribesTheConsolePortAtOnce) {
  BuildMachine({Com1(), Com2()});
  StoreSetup();
  host::AcpiSupport& acpi = InstallAcpiSupport();
  ConnectAll();

  ASSERT_EQ(acpi.Tables().size(), 1u);
  const host::AcpiSupport::Table& table = acpi.Tables()[0];
  ASSERT_EQ(table.bytes.size(), 80u);
  EXPECT_EQ(WithoutChecksum(table.bytes), ExpectedTable(0x3F8, 4, kBaud, kFlow, kType));
  EXPECT_TRUE(table.checksum_asked);
  EXPECT_EQ(table.checksum_given, 0) << "the protocol is handed the table with a checksum of 0";
  EXPECT_EQ(ByteSum(table.bytes), 0) << "the checksum makes the table sum to 0";
  EXPECT_EQ(table.version, 0x1Eu) << "ACPI 1.0b, 2.0, 3.0 and 4.0";
  if (HostForm()) {
    EXPECT_EQ(SpcrTableHandle, table.handle);
  }
  EXPECT_EQ(acpi.PublishTablesCalls(), 0u) << "publishing is left to the platform";
  if (HostForm()) {
    EXPECT_FALSE(NotifyEventOpen());
  }
  if (HostForm()) {
    EXPECT_EQ(SpcrPortInfo.PortSlot, 0);
  }
}

TEST_P(SpcrOnStartForms, DescribesTheSecondPortWhenSetupNamesItsSlot) {
  BuildMachine({Com1(), Com2()});
  setup.spcr.port = 1;
  setup.spcr.baud_rate = host::setup_baud::k57600;
  setup.spcr.terminal_type = host::setup_terminal::kVt100;
  setup.spcr.flow_control = host::setup_spcr_flow::kNone;
  StoreSetup();
  host::AcpiSupport& acpi = InstallAcpiSupport();
  ConnectAll();
  ASSERT_EQ(acpi.Tables().size(), 1u);
  EXPECT_EQ(WithoutChecksum(acpi.Tables()[0].bytes), ExpectedTable(0x2F8, 3, host::setup_baud::k57600,
                                                                   host::setup_spcr_flow::kNone,
                                                                   host::setup_terminal::kVt100));
}

// The ACPI support driver may come after the console port's terminal: the table is
// then built when its protocol is installed, once, and the notification goes away.
TEST_P(SpcrOnStartForms, WaitsForALateAcpiSupportProtocol) {
  BuildMachine({Com1()});
  StoreSetup();
  ConnectAll();
  ASSERT_TRUE(Terminal(0).has_value());
  if (HostForm()) {
    EXPECT_TRUE(NotifyEventOpen());
  }

  host::AcpiSupport& acpi = InstallAcpiSupport();
  ASSERT_EQ(acpi.Tables().size(), 1u);
  EXPECT_EQ(WithoutChecksum(acpi.Tables()[0].bytes), ExpectedTable(0x3F8, 4, kBaud, kFlow, kType));
  if (HostForm()) {
    EXPECT_FALSE(NotifyEventOpen());
  }

  // Installed again: nothing more is built.
  ASSERT_EQ(acpi.Uninstall(), EFI_SUCCESS);
  InstallAcpiSupport();
  EXPECT_EQ(acpi.SetAcpiTableCalls(), 1u);
}

// The table step runs once per port slot, on its first start, whatever the start
// then does; the port's own redirection option plays no part.
TEST_P(SpcrOnStartForms, RunsOnceForItsSlotAndAlsoForARefusedPort) {
  BuildMachine({Com1()});
  setup.ports[0].redirection = 0;
  StoreSetup();
  host::AcpiSupport& acpi = InstallAcpiSupport();
  ConnectAll();
  EXPECT_FALSE(Terminal(0).has_value());
  EXPECT_EQ(acpi.Tables().size(), 1u);

  setup.ports[0].redirection = 1;
  StoreSetup();
  ASSERT_EQ(bs()->ConnectController(SerialChild(0), nullptr, nullptr, FALSE), EFI_SUCCESS);
  ASSERT_EQ(bs()->DisconnectController(SerialChild(0), nullptr, nullptr), EFI_SUCCESS);
  ASSERT_EQ(bs()->ConnectController(SerialChild(0), nullptr, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(acpi.SetAcpiTableCalls(), 1u);
}

struct NoTableCase {
  const char* name;
  std::function<void(host::SetupVariable&)> set;
  bool store_setup;
};

const NoTableCase kNoTableCases[] = {
    {"SlotThatNeverStarts", [](host::SetupVariable& s) { s.spcr.port = 1; }, true},
    {"Disabled", [](host::SetupVariable& s) { s.spcr.enable = 0; }, true},
    {"SetupUnreadable", [](host::SetupVariable&) {}, false},
};

class SpcrNotBuilt : public SpcrOnStart, public testing::WithParamInterface<NoTableCase> {};

TEST_P(SpcrNotBuilt, NeitherAtOnceNorLater) {
  BuildMachine({Com1()});
  GetParam().set(setup);
  if (GetParam().store_setup) StoreSetup();
  ConnectAll();
  EXPECT_FALSE(NotifyEventOpen());
  host::AcpiSupport& acpi = InstallAcpiSupport();
  EXPECT_EQ(acpi.SetAcpiTableCalls(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Setup, SpcrNotBuilt, testing::ValuesIn(kNoTableCases), RowName());

// A table that could not be handed over is tried again at the slot's next start,
// and once it is published never again.
TEST_F(SpcrOnStart, TableThatFailedIsTriedAgainAtTheSlotsNextStartOnly) {
  for (const EFI_STATUS failure : {EFI_OUT_OF_RESOURCES, EFI_DEVICE_ERROR}) {
    SCOPED_TRACE(failure == EFI_OUT_OF_RESOURCES ? "no pool for the table" : "table refused");
    RebootStack();
    BuildMachine({Com1(), Com2()});
    StoreSetup();
    InstallAcpiSupport().FailSetAcpiTable(failure);
    ConnectAll();
    ASSERT_TRUE(Terminal(0).has_value());
    EXPECT_TRUE(acpi().Tables().empty());

    acpi().FailSetAcpiTable(EFI_SUCCESS);
    // Another slot's start owes nothing to this one.
    ASSERT_EQ(Disconnect(1), EFI_SUCCESS);
    ASSERT_EQ(Connect(1), EFI_SUCCESS);
    EXPECT_TRUE(acpi().Tables().empty());

    ASSERT_EQ(Disconnect(0), EFI_SUCCESS);
    ASSERT_EQ(Connect(0), EFI_SUCCESS);
    ASSERT_EQ(acpi().Tables().size(), 1u);
    EXPECT_EQ(WithoutChecksum(acpi().Tables()[0].bytes), ExpectedTable(0x3F8, 4, kBaud, kFlow, kType));
    EXPECT_EQ(SpcrTableHandle, acpi().Tables()[0].handle);

    ASSERT_EQ(Disconnect(0), EFI_SUCCESS);
    ASSERT_EQ(Connect(0), EFI_SUCCESS);
    EXPECT_EQ(acpi().SetAcpiTableCalls(), 2u);
    EXPECT_EQ(acpi().Tables().size(), 1u);
  }
}

// Setup unreadable at the console slot's first start (read again a moment later,
// for the port's options): the table is owed, and the slot's next start builds it.
TEST_P(SpcrOnStartForms, TableOwedWhenSetupFailedAtTheSlotsFirstStart) {
  BuildMachine({Com1()});
  StoreSetup();
  host::AcpiSupport& acpi = InstallAcpiSupport();
  platform().FailGetVariable(u"Setup", host::FaultMode::Once);
  ASSERT_EQ(Connect(0), EFI_SUCCESS);
  EXPECT_TRUE(acpi.Tables().empty());

  for (int start = 0; start < 2; start++) {
    ASSERT_EQ(Disconnect(0), EFI_SUCCESS);
    ASSERT_EQ(Connect(0), EFI_SUCCESS);
    ASSERT_EQ(acpi.Tables().size(), 1u);
    EXPECT_EQ(WithoutChecksum(acpi.Tables()[0].bytes), ExpectedTable(0x3F8, 4, kBaud, kFlow, kType));
  }
  EXPECT_EQ(acpi.SetAcpiTableCalls(), 1u);
}

// The same when the ACPI support protocol came late and the table failed in its
// notification: the slot's next start builds it.
TEST_F(SpcrOnStart, TableThatFailedOnALateProtocolIsTriedAgainAtTheNextStart) {
  BuildMachine({Com1()});
  StoreSetup();
  ConnectAll();
  auto acpi_support = std::make_unique<host::AcpiSupport>(bs());
  acpi_support->FailSetAcpiTable(EFI_OUT_OF_RESOURCES);
  ASSERT_EQ(acpi_support->Install(), EFI_SUCCESS);
  EXPECT_TRUE(acpi_support->Tables().empty());
  EXPECT_FALSE(NotifyEventOpen());

  acpi_support->FailSetAcpiTable(EFI_SUCCESS);
  ASSERT_EQ(Disconnect(0), EFI_SUCCESS);
  ASSERT_EQ(Connect(0), EFI_SUCCESS);
  EXPECT_EQ(acpi_support->Tables().size(), 1u);
  ASSERT_EQ(Disconnect(0), EFI_SUCCESS);
  ASSERT_EQ(Connect(0), EFI_SUCCESS);
  EXPECT_EQ(acpi_support->SetAcpiTableCalls(), 2u);
  EXPECT_EQ(acpi_support->Uninstall(), EFI_SUCCESS);
}

// Setup may name another slot by the time that slot first starts, while the ACPI
// support protocol has still not come: the image keeps one wait, not one per slot,
// and the table it builds on the protocol's arrival describes the port Setup names
// last.
TEST_F(SpcrOnStart, OneWaitForALateProtocolWhateverSlotsAskForTheTable) {
  BuildMachine({Com1(), Com2()});
  StoreSetup();
  ASSERT_EQ(Connect(0), EFI_SUCCESS);
  setup.spcr.port = 1;
  StoreSetup();
  ASSERT_EQ(Connect(1), EFI_SUCCESS);
  auto waits_for_acpi = [this] {
    size_t count = 0;
    for (EFI_EVENT event : platform().LiveEvents()) {
      std::optional<host::EventInfo> info = platform().DescribeEvent(event);
      if (info && info->type == EVT_NOTIFY_SIGNAL && info->notify_tpl == TPL_CALLBACK) ++count;
    }
    return count;
  };
  EXPECT_EQ(waits_for_acpi(), 1u);

  host::AcpiSupport& acpi = InstallAcpiSupport();
  EXPECT_EQ(acpi.SetAcpiTableCalls(), 1u);
  ASSERT_EQ(acpi.Tables().size(), 1u);
  EXPECT_EQ(WithoutChecksum(acpi.Tables()[0].bytes), ExpectedTable(0x2F8, 3, kBaud, kFlow, kType));
  EXPECT_EQ(waits_for_acpi(), 0u);
}

TEST_P(SpcrOnStartForms, RefusedTableIsNotAnError) {
  BuildMachine({Com1()});
  StoreSetup();
  InstallAcpiSupport().FailSetAcpiTable(EFI_OUT_OF_RESOURCES);
  ConnectAll();
  EXPECT_TRUE(Terminal(0).has_value());
  EXPECT_EQ(acpi().SetAcpiTableCalls(), 1u);
  if (HostForm()) {
    EXPECT_EQ(SpcrTableHandle, 0u);
  }
}

// ---- The location of a port published through the PI Super I/O protocol ----

namespace lists = descriptor_lists;

struct PiLocationCase {
  const char* name;
  std::vector<uint8_t> list;  // what GetResources answers when the table is built
  uint64_t base;
  uint8_t irq;
  bool null_list = false;
  EFI_STATUS list_status = EFI_SUCCESS;
};

// An extended interrupt descriptor as the resource model builds it, with its table
// of interrupts emptied, or its body cut to end inside the first interrupt number.
host::SmallResource ExtendedInterruptWithNoInterrupts() {
  host::SmallResource item = host::resource::ExtendedInterrupt(4);
  item[offsetof(EFI_ACPI_EXTENDED_INTERRUPT_DESCRIPTOR, InterruptTableLength)] = 0;
  return item;
}
host::SmallResource ExtendedInterruptCutShort() {
  host::SmallResource item = host::resource::ExtendedInterrupt(4);
  item.pop_back();
  item[offsetof(EFI_ACPI_EXTENDED_INTERRUPT_DESCRIPTOR, Len)] -= 1;
  return item;
}

const PiLocationCase kPiLocationCases[] = {
    {"IoPortAndIrq", host::resource::DescriptorList({host::resource::IoPort(0x3F8), host::resource::Irq(1 << 4)}),
     0x3F8, 4},
    {"FixedIoAndIrqWithFlags",
     host::resource::DescriptorList({host::resource::FixedIo(0x2F8), {ACPI_IRQ_DESCRIPTOR, 0x08, 0x00, 0x01}}), 0x2F8,
     3},
    {"InterruptFirstAndHighestIrqOfTheMask",
     host::resource::DescriptorList({host::resource::Irq(0x0018), host::resource::IoPort(0x3F8)}), 0x3F8, 4},
    {"ExtendedInterrupt",
     host::resource::DescriptorList({host::resource::ExtendedInterrupt(4), host::resource::FixedIo(0x3F8)}), 0x3F8,
     4},
    {"QwordIoRange",
     host::resource::DescriptorList(
         {host::resource::IoAddressSpace(ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, 0x3E8, 8), host::resource::Irq(1 << 4)}),
     0x3E8, 4},
    // The I/O range the serial driver takes: the first of eight ports or more.
    {"FirstRangeOfEightWins",
     host::resource::DescriptorList({host::resource::IoPort(0x2E8, 4), host::resource::IoPort(0x3F8),
                                     host::resource::FixedIo(0x2F8), host::resource::Irq(1 << 4)}),
     0x3F8, 4},
    // The first interrupt descriptor long enough to give an IRQ decides: one cut
    // short of its number or listing no interrupt is passed over; an empty mask or
    // an interrupt from 256 on, which the table cannot hold, give none.
    {"FirstInterruptDescriptorDecides",
     host::resource::DescriptorList({ExtendedInterruptWithNoInterrupts(), ExtendedInterruptCutShort(),
                                     {AcpiSmallItemTag(ACPI_SMALL_IRQ_DESCRIPTOR_NAME, 1), 0x10},
                                     host::resource::IoPort(0x3F8), host::resource::Irq(1 << 3),
                                     host::resource::ExtendedInterrupt(4)}),
     0x3F8, 3},
    {"EmptyIrqMaskFirst",
     host::resource::DescriptorList({host::resource::Irq(0), host::resource::IoPort(0x3F8), host::resource::Irq(1 << 4)}),
     0x3F8, 0},
    {"ExtendedInterruptFrom256On",
     host::resource::DescriptorList(
         {host::resource::ExtendedInterrupt(0x100), host::resource::IoPort(0x3F8), host::resource::Irq(1 << 4)}),
     0x3F8, 0},
    {"NoInterrupt", host::resource::DescriptorList({host::resource::IoPort(0x3F8), host::resource::Dma(1 << 2)}), 0x3F8,
     0},
    {"NoIoRange", host::resource::DescriptorList({host::resource::IoPort(0x3F8, 7), host::resource::Irq(1 << 4)}), 0,
     4},
    // Malformed lists give neither, whatever lies before the fault.
    {"TruncatedList", {ACPI_IRQ_NOFLAG_DESCRIPTOR, 0x10, 0x00, ACPI_IO_PORT_DESCRIPTOR, 0x01, 0xF8, 0x03}, 0, 0},
    {"NoEndTag", lists::Bytes({host::resource::IoPort(0x3F8), host::resource::Irq(1 << 4)}), 0, 0},
    {"NoEndTagWithinTheWalk", lists::EndTagBeyondTheWalk(), 0, 0},
    {"LargeItemRunningPastTheWalk",
     lists::Bytes({host::resource::IoPort(0x3F8), host::resource::Irq(1 << 4), {0x84, 0xFF, 0xFF}, lists::kEndTag}), 0,
     0},
    {"NullList", {}, 0, 0, true},
    {"ResourcesCannotBeRead", {}, 0, 0, false, EFI_DEVICE_ERROR},
};

// The serial driver finds COM1 through a good list; the list then answers the
// row's bytes when the terminal's start builds the table.
class SpcrPiLocation : public RowsInBothForms<SpcrOnStart, PiLocationCase> {};

TEST_P(SpcrPiLocation, ComesFromTheDescriptorList) {
  BuildMachine({lists::PiPort(Com1())});
  StoreSetup();
  host::AcpiSupport& acpi = InstallAcpiSupport();
  EFI_HANDLE serial = ConnectSerialOnly(0);
  ASSERT_NE(serial, nullptr);
  Port(0).PiSuperIo()->SetResources({Row().list, Row().list_status, Row().null_list});
  ASSERT_EQ(bs()->ConnectController(serial, nullptr, nullptr, FALSE), EFI_SUCCESS);
  ASSERT_TRUE(Terminal(0).has_value());
  EXPECT_EQ(Port(0).PiSuperIo()->GetResourcesCalls(), 2u) << "once for the port, once for the table";
  ASSERT_EQ(acpi.Tables().size(), 1u) << "the table is built all the same";
  EXPECT_EQ(WithoutChecksum(acpi.Tables()[0].bytes), ExpectedTable(Row().base, Row().irq, kBaud, kFlow, kType));
}

INSTANTIATE_ROWS_IN_BOTH_FORMS(SpcrPiLocation, kPiLocationCases);

struct BothProtocolsCase {
  const char* name;
  EFI_STATUS logical_status;  // of the logical-device protocol's resources when the table is built
  uint64_t base;
  uint8_t irq;
};

const BothProtocolsCase kBothProtocolsCases[] = {
    {"LogicalDeviceResources", EFI_SUCCESS, 0x3F8, 4},
    {"LogicalDeviceResourcesFail", EFI_DEVICE_ERROR, 0, 0},
};

// A device published through both Super I/O protocols is described from the
// logical-device protocol alone, even when its resources cannot be read: the PI
// protocol's list (COM2's resources here) is never asked for.
class SpcrBothProtocols : public RowsInBothForms<SpcrOnStart, BothProtocolsCase> {};

TEST_P(SpcrBothProtocols, AreDescribedThroughTheLogicalDeviceProtocol) {
  host::SuperIoPort both = Com1();
  both.protocols = host::SuperIoProtocols::Both;
  both.descriptor_list = host::resource::DescriptorList({host::resource::IoPort(0x2F8), host::resource::Irq(1 << 3)});
  BuildMachine({both});
  StoreSetup();
  host::AcpiSupport& acpi = InstallAcpiSupport();
  EFI_HANDLE serial = ConnectSerialOnly(0);
  ASSERT_NE(serial, nullptr);
  Port(0).SuperIo()->SetResources({host::resource::SerialPort(0x3F8, 4), Row().logical_status});
  ASSERT_EQ(bs()->ConnectController(serial, nullptr, nullptr, FALSE), EFI_SUCCESS);
  ASSERT_EQ(acpi.Tables().size(), 1u);
  EXPECT_EQ(WithoutChecksum(acpi.Tables()[0].bytes), ExpectedTable(Row().base, Row().irq, kBaud, kFlow, kType));
  EXPECT_EQ(Port(0).PiSuperIo()->GetResourcesCalls(), 0u);
}

INSTANTIATE_ROWS_IN_BOTH_FORMS(SpcrBothProtocols, kBothProtocolsCases);

// ---- The port's location, from its Super I/O resources ----

// A Super I/O logical device with the given resources and, on its own handle, the
// serial port above it (the device's path, a UART node and a flow-control node).
class SpcrPortLocation : public ImageTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(bs()->UninstallMultipleProtocolInterfaces(port_, &gEfiDevicePathProtocolGuid, port_path_.data(),
                                                        nullptr),
              EFI_SUCCESS);
    EXPECT_EQ(device_->Uninstall(), EFI_SUCCESS);
    EXPECT_EQ(acpi_.Uninstall(), EFI_SUCCESS);
    ImageTest::TearDown();
  }

  void Build(host::SuperIoResources resources) {
    device_ = std::make_unique<host::SuperIoDevice>(bs(), 0, std::move(resources));
    ASSERT_EQ(device_->Install(), EFI_SUCCESS);
    // The serial port's path: the logical device's, a UART node and a flow-control node.
    port_path_ = path_bytes::WithEnd(
        path_bytes::Cat({path_bytes::NodesOf(device_->DevicePath()), path_bytes::Uart(),
                         path_bytes::Vendor(MESSAGING_DEVICE_PATH, DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL,
                                            path_bytes::Le32(0))}));
    ASSERT_EQ(bs()->InstallMultipleProtocolInterfaces(&port_, &gEfiDevicePathProtocolGuid, port_path_.data(), nullptr),
              EFI_SUCCESS);

    host::SetupVariable setup;
    setup.spcr.enable = 1;
    setup.Store(platform().Variables());
    ASSERT_EQ(acpi_.Install(), EFI_SUCCESS);
  }

  // The Base Address and IRQ of the table built for the port, or nullopt without a table.
  std::optional<std::pair<uint64_t, uint8_t>> Publish() {
    const size_t before = acpi_.Tables().size();
    SPCR_REQUEST request = {};
    if (!EFI_ERROR(GetSpcrRequest(&request))) PublishSpcrForPort(0, request, &gTerminalDriverBinding, port_);
    if (acpi_.Tables().size() == before) return std::nullopt;
    const Bytes& t = acpi_.Tables().back().bytes;
    uint64_t base = 0;
    std::memcpy(&base, &t[44], sizeof(base));
    EXPECT_EQ(t[54], t[53]) << "the global system interrupt is the IRQ";
    return std::make_pair(base, t[53]);
  }

  std::unique_ptr<host::SuperIoDevice> device_;
  Bytes port_path_;
  EFI_HANDLE port_ = nullptr;
  host::AcpiSupport acpi_{bs()};
};

struct LocationCase {
  const char* name;
  host::SuperIoResources resources;
  uint64_t base;
  uint8_t irq;
};

namespace r = host::resource;

const LocationCase kLocationCases[] = {
    {.name = "IoPortAndIrq", .resources = {r::SerialPort(0x3F8, 4)}, .base = 0x3F8, .irq = 4},
    {.name = "FixedLocationIo", .resources = {{r::FixedIo(0x2F8), r::Irq(1u << 3)}}, .base = 0x2F8, .irq = 3},
    {.name = "LaterDescriptorsWin",
     .resources = {{r::IoPort(0x3F8), r::Irq(0x0010), r::FixedIo(0x2E8), r::Irq(0x0020)}}, .base = 0x2E8, .irq = 5},
    {.name = "OtherItemsPassedOver", .resources = {{r::Dma(0x04), r::IoPort(0x3E8), r::Irq(0x0010)}}, .base = 0x3E8,
     .irq = 4},
    {.name = "HighestIrqOfTheMask", .resources = {{r::IoPort(0x3F8), r::Irq(0x0018)}}, .base = 0x3F8, .irq = 4},
    // An empty mask names no IRQ, and as the later descriptor it says so.
    {.name = "EmptyIrqMask", .resources = {{r::IoPort(0x3F8), r::Irq(0x0010), r::Irq(0)}}, .base = 0x3F8, .irq = 0},
    // Descriptors whose length does not cover the field give nothing.
    {.name = "IoDescriptorTooShortForItsBase", .resources = {{{0x42, 0x01, 0xF8}, r::Irq(0x0010)}}, .base = 0,
     .irq = 4},
    {.name = "FixedIoTooShortForItsBase", .resources = {{{0x49, 0xF8}, r::Irq(0x0010)}}, .base = 0, .irq = 4},
    {.name = "IrqDescriptorTooShortForItsMask", .resources = {{r::IoPort(0x3F8), {0x21, 0x10}}}, .base = 0x3F8,
     .irq = 0},
    {.name = "ResourcesFail", .resources = {{r::SerialPort(0x3F8, 4)}, EFI_DEVICE_ERROR}, .base = 0, .irq = 0},
    {.name = "NoList", .resources = {{}, EFI_SUCCESS, true}, .base = 0, .irq = 0},
};

class SpcrLocation : public SpcrPortLocation, public testing::WithParamInterface<LocationCase> {};

TEST_P(SpcrLocation, ComesFromTheSuperIoResources) {
  Build(GetParam().resources);
  std::optional<std::pair<uint64_t, uint8_t>> location = Publish();
  ASSERT_TRUE(location.has_value()) << "the table is built all the same";
  EXPECT_EQ(location->first, GetParam().base);
  EXPECT_EQ(location->second, GetParam().irq);
}

INSTANTIATE_TEST_SUITE_P(Resources, SpcrLocation, testing::ValuesIn(kLocationCases), RowName());

// A table that would name no port for lack of pool is not built: it is owed, as is
// one without pool for the table itself.
TEST_F(SpcrPortLocation, WithoutPoolForTheLookupNoTableIsBuiltAndOneIsOwed) {
  Build({r::SerialPort(0x3F8, 4)});
  platform().FailAllocation(1);  // the path of the Super I/O device
  EXPECT_FALSE(Publish().has_value());
  EXPECT_EQ(acpi_.SetAcpiTableCalls(), 0u);
  EXPECT_EQ(SpcrOwedPortSlot, 0);
}

TEST_F(SpcrPortLocation, WithoutPoolForTheTableNoneIsBuilt) {
  Build({r::SerialPort(0x3F8, 4)});
  platform().FailAllocation(2);  // the table's buffer
  EXPECT_FALSE(Publish().has_value());
  EXPECT_EQ(acpi_.SetAcpiTableCalls(), 0u);
}

}  // namespace
