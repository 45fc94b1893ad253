// Serial ports that a Super I/O driver publishes through the PI specification's
// EFI_SIO_PROTOCOL: found from the device's resource descriptor list and then used
// as every Super I/O port is (names, the terminal on top, the inventory), a list
// that shows no UART refused with nothing left behind, and a device published
// through both Super I/O protocols taken once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acpi/resource_items.h"
#include "include/acpi/resource_descriptors.h"
#include "include/pi/sio.h"
#include "include/uefi/super_io.h"
#include "terminal/terminal_types.h"
#include "tests/core/inventory_names.h"
#include "tests/fixture/descriptor_lists.h"
#include "tests/fixture/row_name.h"
#include "tests/fixture/stack_fixture.h"
#include "tests/serial/serial_port_fixture.h"

namespace {

using row_names::PrintTo;
namespace resource = host::resource;

using descriptor_lists::Bytes;
using descriptor_lists::EndTagBeyondTheWalk;
using descriptor_lists::kEndTag;
using descriptor_lists::PiPort;

class PiSuperIoTest : public SerialPortTest {};
using PiSuperIoForms = BothForms<PiSuperIoTest>;
INSTANTIATE_BOTH_FORMS(PiSuperIoForms);

TEST_P(PiSuperIoForms, PortsAreNamedInStartOrderAndCarryTheLine) {
  BuildMachine({PiPort(Com1()), PiPort(Com2())});
  ASSERT_EQ(Port(0).SuperIo(), nullptr) << "published through EFI_SIO_PROTOCOL only";
  EFI_SERIAL_IO_PROTOCOL* second = Bind(1);
  EFI_SERIAL_IO_PROTOCOL* first = Bind(0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(NameOfPort(1), u"COM1");
  EXPECT_EQ(NameOfPort(0), u"COM2");
  EXPECT_EQ(Record(first)->BaseAddress, 0x3F8u);
  EXPECT_EQ(Record(second)->BaseAddress, 0x2F8u);
  EXPECT_EQ(Port(0).PiSuperIo()->GetResourcesCalls(), 1u);

  for (size_t port : {0u, 1u}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(DriverOpens(port, gEfiSioProtocolGuid), 2u) << "by driver, and for the child";
    const std::vector<uint8_t> controller = path_bytes::NodesOf(Port(port).PiSuperIo()->DevicePath());
    const std::vector<uint8_t> path = ChildPath(port);
    ASSERT_GT(path.size(), controller.size());
    EXPECT_TRUE(std::equal(controller.begin(), controller.end(), path.begin())) << "the child's path extends the controller's";
    EXPECT_EQ(path[controller.size() + 1], MSG_UART_DP);
  }

  EXPECT_EQ(Write(first, "Hello").status, EFI_SUCCESS);
  EXPECT_EQ(Sent(0), "Hello");
  Line(1).SendPaced("ok");
  EXPECT_EQ(Receive(second, 1, 2), "ok");
}

TEST_P(PiSuperIoForms, StopReleasesTheChildThenTheController) {
  BuildMachine({PiPort(Com1())});
  ASSERT_NE(Bind(0), nullptr);
  EFI_HANDLE child = SerialChild(0);
  EXPECT_EQ(Supported(0), EFI_UNSUPPORTED) << "a bound controller is refused";

  EXPECT_EQ(SerialBinding()->Stop(SerialBinding(), Port(0).Handle(), 1, &child), EFI_SUCCESS);
  EXPECT_FALSE(platform().IsHandle(child));
  EXPECT_EQ(DriverOpens(0, gEfiSioProtocolGuid), 1u);
  EXPECT_EQ(SerialBinding()->Stop(SerialBinding(), Port(0).Handle(), 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(DriverOpens(0, gEfiSioProtocolGuid), 0u);
  EXPECT_EQ(SerialBinding()->Stop(SerialBinding(), Port(0).Handle(), 0, nullptr), EFI_DEVICE_ERROR)
      << "nothing is left to close";
  EXPECT_EQ(platform().LiveBlocksSinceEntry(), 0u);
  EXPECT_EQ(platform().LiveEventsSinceEntry(), 0u);
  // The list stays the Super I/O driver's: a FreePool of it would count as a bad
  // free, which the fixture checks after every test.
}

TEST_P(PiSuperIoForms, RemainingPathMustNameAUart) {
  BuildMachine({PiPort(Com1())});
  VENDOR_DEVICE_PATH other = {{MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}}, {}};
  EXPECT_EQ(Supported(0, &other.Header), EFI_UNSUPPORTED);
  UART_DEVICE_PATH uart = {{MESSAGING_DEVICE_PATH, MSG_UART_DP, {sizeof(UART_DEVICE_PATH), 0}}, 0, 0, 0, 0, 0};
  EXPECT_EQ(Supported(0, &uart.Header), EFI_SUCCESS);
}

// A device published through both Super I/O protocols is one port, taken through the
// logical-device protocol; the PI protocol is never opened.
TEST_P(PiSuperIoForms, ADeviceWithBothProtocolsIsTakenOnceThroughTheLogicalDeviceProtocol) {
  host::SuperIoPort both = Com1();
  both.protocols = host::SuperIoProtocols::Both;
  BuildMachine({both});
  ASSERT_NE(Port(0).SuperIo(), nullptr);
  ASSERT_NE(Port(0).PiSuperIo(), nullptr);
  ASSERT_EQ(Port(0).SuperIo()->Handle(), Port(0).PiSuperIo()->Handle());

  ASSERT_NE(Bind(0), nullptr);
  EXPECT_EQ(DriverOpens(0, gSuperIoLogicalDeviceProtocolGuid), 2u);
  EXPECT_EQ(DriverOpens(0, gEfiSioProtocolGuid), 0u);
  EXPECT_EQ(Port(0).PiSuperIo()->GetResourcesCalls(), 0u);
  EXPECT_EQ(Supported(0), EFI_UNSUPPORTED);
  Connect(0);  // a second connect starts nothing more
  EXPECT_EQ(platform().ChildrenOf(Port(0).Handle(), SerialDriverHandle()).size(), 1u);
  EXPECT_EQ(NameOfPort(0), u"COM1");

  EXPECT_EQ(Disconnect(0), EFI_SUCCESS);
  EXPECT_EQ(DriverOpens(0, gSuperIoLogicalDeviceProtocolGuid), 0u);
  EXPECT_EQ(DriverOpens(0, gEfiSioProtocolGuid), 0u);
}

// ---- Resource descriptor lists ----

const host::SmallResource kIrq4 = resource::Irq(1 << 4);
// A large vendor-defined item with four bytes of its own.
const host::SmallResource kLargeVendorItem = {0x84, 0x04, 0x00, 0xAA, 0xBB, 0xCC, 0xDD};

host::SmallResource QwordMemoryRange() {
  host::SmallResource item = resource::IoAddressSpace(ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, 0x3F8, 8);
  item[offsetof(EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, ResType)] = ACPI_ADDRESS_SPACE_TYPE_MEM;
  return item;
}

struct ListCase {
  const char* name;
  std::vector<uint8_t> list;
  EFI_STATUS status;  // of Start; on success the UART is found at 0x3F8
  bool null_list = false;
  EFI_STATUS list_status = EFI_SUCCESS;
};

const ListCase kListCases[] = {
    {"IoPortAndIrq", Bytes({resource::IoPort(0x3F8), kIrq4, kEndTag}), EFI_SUCCESS},
    {"FixedIoPort", Bytes({resource::FixedIo(0x3F8), kEndTag}), EFI_SUCCESS},
    {"InterruptFirst", Bytes({kIrq4, resource::IoPort(0x3F8), kEndTag}), EFI_SUCCESS},
    {"ExtendedInterruptFirst", Bytes({resource::ExtendedInterrupt(4), resource::FixedIo(0x3F8), kEndTag}),
     EFI_SUCCESS},
    {"WordIoRange", Bytes({resource::IoAddressSpace(ACPI_WORD_ADDRESS_SPACE_DESCRIPTOR, 0x3F8, 8), kEndTag}),
     EFI_SUCCESS},
    {"DwordIoRange", Bytes({resource::IoAddressSpace(ACPI_DWORD_ADDRESS_SPACE_DESCRIPTOR, 0x3F8, 8), kEndTag}),
     EFI_SUCCESS},
    {"QwordIoRange", Bytes({resource::IoAddressSpace(ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, 0x3F8, 8), kEndTag}),
     EFI_SUCCESS},
    {"ExtendedIoRange",
     Bytes({resource::IoAddressSpace(ACPI_EXTENDED_ADDRESS_SPACE_DESCRIPTOR, 0x3F8, 8), kEndTag}), EFI_SUCCESS},
    {"LargeItemsBeforeAreSteppedOver", Bytes({kLargeVendorItem, QwordMemoryRange(), resource::IoPort(0x3F8), kEndTag}),
     EFI_SUCCESS},
    {"FirstRangeOfEightWins", Bytes({resource::IoPort(0x2E8, 4), resource::IoPort(0x3F8), resource::FixedIo(0x2F8), kEndTag}),
     EFI_SUCCESS},
    {"NoIoDescriptor", Bytes({kIrq4, resource::Dma(1 << 2), kEndTag}), EFI_UNSUPPORTED},
    {"OnlyTheEndTag", kEndTag, EFI_UNSUPPORTED},
    {"IoRangeShorterThanEight", Bytes({resource::IoPort(0x3F8, 7), kEndTag}), EFI_UNSUPPORTED},
    {"IoRangePastTheIoSpace",
     Bytes({resource::IoAddressSpace(ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, 0xFFFC, 8), kEndTag}), EFI_UNSUPPORTED},
    {"MemoryRangeOnly", Bytes({QwordMemoryRange(), kEndTag}), EFI_UNSUPPORTED},
    // The list stops four bytes into its I/O port descriptor; zeros lie behind it.
    {"TruncatedList", {ACPI_IO_PORT_DESCRIPTOR, 0x01, 0xF8, 0x03}, EFI_UNSUPPORTED},
    {"NoEndTag", Bytes({resource::IoPort(0x3F8), kIrq4}), EFI_UNSUPPORTED},
    {"NoEndTagWithinTheWalk", EndTagBeyondTheWalk(), EFI_UNSUPPORTED},
    {"LargeItemRunningPastTheWalk", Bytes({resource::IoPort(0x3F8), {0x84, 0xFF, 0xFF}, kEndTag}), EFI_UNSUPPORTED},
    {"NullList", {}, EFI_UNSUPPORTED, true},
    {"ResourcesCannotBeRead", {}, EFI_DEVICE_ERROR, false, EFI_DEVICE_ERROR},
};

class PiResourceLists : public RowsInBothForms<PiSuperIoTest, ListCase> {};

TEST_P(PiResourceLists, FindTheUartOrRefuseThePortLeavingNothingBehind) {
  host::SuperIoPort port = PiPort(Com1());
  port.descriptor_list = Row().list;
  port.null_resources = Row().null_list;
  port.resources_status = Row().list_status;
  BuildMachine({port});
  EXPECT_EQ(Supported(0), EFI_SUCCESS) << "the resources are read by Start";
  ASSERT_EQ(Start(0), Row().status);
  if (Row().status == EFI_SUCCESS) {
    EFI_SERIAL_IO_PROTOCOL* io = SerialIoOf(0);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(Record(io)->BaseAddress, 0x3F8u);
    EXPECT_EQ(Write(io, "x").status, EFI_SUCCESS);
    EXPECT_EQ(Sent(0), "x");
    return;
  }
  EXPECT_EQ(SerialChild(0), nullptr);
  EXPECT_EQ(DriverOpens(0, gEfiSioProtocolGuid), 0u);
  EXPECT_EQ(platform().LiveBlocksSinceEntry(), 0u);
  EXPECT_EQ(platform().LiveEventsSinceEntry(), 0u);
  EXPECT_TRUE(Uart(0).Writes().empty()) << "the UART is not touched";
}

INSTANTIATE_ROWS_IN_BOTH_FORMS(PiResourceLists, kListCases);

// ---- The console stack on top ----

class PiSuperIoStack : public StackTest {};
using PiSuperIoStackForms = BothForms<PiSuperIoStack>;
INSTANTIATE_BOTH_FORMS(PiSuperIoStackForms);

// The same machine as with the logical-device protocol: each port gets its slot from
// its UID, a terminal with the slot's options and its place in the inventory.
TEST_P(PiSuperIoStackForms, EveryPortBecomesAConsoleListedInTheInventory) {
  setup.ports[0].terminal_type = host::setup_terminal::kPcAnsi;  // slot 0
  setup.ports[1].terminal_type = host::setup_terminal::kVt100;  // slot 1
  StoreSetup();
  BuildMachine({PiPort(Com2()), PiPort(Com1())});  // UID 1 is identified first
  ConnectAll();

  ExpectConsoleWorks(0);
  ExpectConsoleWorks(1);
  EXPECT_EQ(Terminal(0)->Record()->TerminalType, TerminalTypePcAnsi) << "UID 1 has slot 0";
  EXPECT_EQ(Terminal(1)->Record()->TerminalType, TerminalTypeVt100) << "UID 0 has slot 1";
  using Bytes = std::vector<uint8_t>;
  EXPECT_EQ(inventory_vars::Bytes(platform(), inventory_vars::kLocationVar),
            (Bytes{0x01, 0x00, 0, 0, 0xFF, 0xFF, 0, 0}));
  EXPECT_EQ(inventory_vars::Bytes(platform(), inventory_vars::kEnabledVar), (Bytes{1, 1, 0, 0}));

  // Disconnecting takes the terminal and the port down and lets the device go.
  EXPECT_EQ(Disconnect(0), EFI_SUCCESS);
  EXPECT_FALSE(Terminal(0).has_value());
  EXPECT_EQ(SerialChild(0), nullptr);
  EXPECT_TRUE(platform().OpensOf(Port(0).Handle(), gEfiSioProtocolGuid).empty());
}

}  // namespace
