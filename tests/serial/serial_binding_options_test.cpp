// With PCI serial support built in: ports of PCI serial cards that the platform
// describes, and PCI serial controllers found by class code and BAR.
#include <gtest/gtest.h>

#include <cstring>

#include "core/build_options.h"
#include "serial/uart_registers.h"
#include "tests/serial/serial_port_fixture.h"
#include "include/uefi/pci_io.h"
#include "include/uefi/pci_serial_port_node.h"
#include "include/uefi/platform_serial_port.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

// The tests here expect PCI ports to be bound, so they need a build with the option on.
// PciPortsAreRefusedInThisBuild expects the opposite and belongs to a build without it.
static_assert(PCI_SERIAL_PORT_SUPPORT == 1);

class PciSerialTest : public SerialPortTest {};

TEST_F(PciSerialTest, ACardPortIsNamedAndPathedByItsPciPosition) {
  BuildMachine({PciCardComPort()});
  EFI_SERIAL_IO_PROTOCOL* io = Bind(0);
  ASSERT_NE(io, nullptr);
  // Device, function and port number come from the card's position and are written in hexadecimal.
  // The first position byte checked below, 0x02, does not appear in the name.
  EXPECT_EQ(NameOfPort(0), u"COM (Pci Dev1C, Func3, Port1)");

  std::vector<uint8_t> path = ChildPath(0);
  // The sum leaves no room for a controller path in front: the PCI serial node is the first node
  // of the child's path.
  ASSERT_EQ(path.size(), sizeof(PCI_SERIAL_PORT_DEVICE_PATH) + sizeof(UART_DEVICE_PATH) +
                             sizeof(UART_FLOW_CONTROL_DEVICE_PATH) + 4);
  // The node length of 24 is stored low byte first and covers 4 bytes of header, 16 of GUID and 4
  // of position. That puts the GUID at offset 4, the position at 20 and the UART node at 24.
  const uint8_t header[] = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 24, 0};
  EXPECT_EQ(std::memcmp(path.data(), header, sizeof(header)), 0);
  EXPECT_EQ(std::memcmp(path.data() + 4, &PCI_SERIAL_PORT_NODE_GUID, sizeof(EFI_GUID)), 0);
  const uint8_t position[] = {0x02, 0x1C, 0x03, 0x01};
  EXPECT_EQ(std::memcmp(path.data() + 20, position, sizeof(position)), 0);
  EXPECT_EQ(path[24], MESSAGING_DEVICE_PATH);
  EXPECT_EQ(path[25], MSG_UART_DP);

  EXPECT_EQ(Write(io, "card").status, EFI_SUCCESS);
  EXPECT_EQ(Sent(0), "card");
}

// The card is bound first, yet the Super I/O port after it is still COM1, so a card port must not
// use up a number from the COM sequence.
TEST_F(PciSerialTest, CardPortsTakeNoComNames) {
  BuildMachine({PciCardComPort(), Com1()});
  ASSERT_NE(Bind(0), nullptr);
  ASSERT_NE(Bind(1), nullptr);
  EXPECT_EQ(NameOfPort(1), u"COM1");
}

struct AllocationCase {
  const char* name;
  size_t nth;
  EFI_STATUS status;
};

// Fails the row's allocation during Start of port 0: Start returns the row's status
// and leaves no child, no open of the controller's protocol and no more pool blocks
// than `blocks`.
class AllocationFailures : public PciSerialTest, public ::testing::WithParamInterface<AllocationCase> {
 protected:
  // The failure is set up directly before Start, so the row's number counts Start's own
  // allocations. The caller passes the number of blocks that may remain, because a Supported call
  // made earlier can leave some behind.
  void ExpectStartFailsCleanly(const EFI_GUID& controller_protocol, size_t blocks) {
    platform().FailAllocation(GetParam().nth);
    EXPECT_EQ(Start(0), GetParam().status);
    EXPECT_EQ(SerialChild(0), nullptr);
    EXPECT_EQ(DriverOpens(0, controller_protocol), 0u);
    EXPECT_EQ(platform().LiveBlocksSinceEntry(), blocks);
  }
};

class CardPortAllocationFailures : public AllocationFailures {};

TEST_P(CardPortAllocationFailures, ReturnTheirStatusAndLeaveNothingBehind) {
  BuildMachine({PciCardComPort()});
  ExpectStartFailsCleanly(gPlatformSerialPortProtocolGuid, 0);
  // The failure applies to one allocation. A second Start on the same controller succeeds only if
  // the first released what it had opened.
  EXPECT_EQ(Start(0), EFI_SUCCESS);
}

// Rows follow the order in which Start allocates, and moving an allocation shifts the numbers.
// Losing the record gives EFI_OUT_OF_RESOURCES; the later steps report EFI_DEVICE_ERROR. A card
// port gets its name before its parent path, while a PCI controller below gets them the other way
// round.
INSTANTIATE_TEST_SUITE_P(Cases, CardPortAllocationFailures,
                         ::testing::Values(AllocationCase{"Record", 1, EFI_OUT_OF_RESOURCES},
                                           AllocationCase{"Name", 2, EFI_DEVICE_ERROR},
                                           AllocationCase{"ParentPath", 3, EFI_DEVICE_ERROR},
                                           AllocationCase{"PathWithUartNode", 4, EFI_DEVICE_ERROR},
                                           AllocationCase{"PathWithFlowControlNode", 5, EFI_DEVICE_ERROR}), RowName());

class ControllerAllocationFailures : public AllocationFailures {};

// As the connect logic does, Supported runs first and enables the decoding.
TEST_P(ControllerAllocationFailures, ReturnTheirStatusAndLeaveNothingBehind) {
  host::PciSerial serial;
  serial.device = 3;
  BuildMachine({serial});
  ASSERT_EQ(Supported(0), EFI_SUCCESS);
  // The block count is read before the helper runs, so what Supported left allocated is the
  // baseline and not a leak of Start.
  ExpectStartFailsCleanly(gEfiPciIoProtocolGuid, platform().LiveBlocksSinceEntry());
  EXPECT_EQ(platform().LiveEventsSinceEntry(), 0u);
  EXPECT_EQ(Start(0), EFI_SUCCESS);
}

// The record, the copy of the controller's path, the name, the descriptors of the
// BAR query (without them no BAR shows a range, and BAR 5 does not exist), then the
// port's path with the UART node and with the flow-control node.
INSTANTIATE_TEST_SUITE_P(Cases, ControllerAllocationFailures,
                         ::testing::Values(AllocationCase{"Record", 1, EFI_OUT_OF_RESOURCES},
                                           AllocationCase{"ParentPath", 2, EFI_DEVICE_ERROR},
                                           AllocationCase{"Name", 3, EFI_DEVICE_ERROR},
                                           AllocationCase{"BarDescriptors", 4, EFI_DEVICE_ERROR},
                                           AllocationCase{"PathWithUartNode", 5, EFI_DEVICE_ERROR},
                                           AllocationCase{"PathWithFlowControlNode", 6, EFI_DEVICE_ERROR}), RowName());

struct ClassCase {
  const char* name;
  uint8_t base_class;
  uint8_t subclass;
  bool supported;
};

class PciClasses : public PciSerialTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(PciClasses, OnlySerialAndOtherCommunicationControllersAreTaken) {
  host::PciSerial serial;
  serial.device = 3;
  serial.base_class = GetParam().base_class;
  serial.subclass = GetParam().subclass;
  BuildMachine({serial});
  EXPECT_EQ(Supported(0), GetParam().supported ? EFI_SUCCESS : EFI_UNSUPPORTED);
  EXPECT_EQ(DriverOpens(0, gEfiPciIoProtocolGuid), 0u) << "Supported leaves the function closed";
}

// Base class 0x07 is accepted with subclass 0x00 or 0x80. BridgeClass has an accepted subclass
// under another base class, so it fails if the subclass alone is compared.
INSTANTIATE_TEST_SUITE_P(Cases, PciClasses,
                         ::testing::Values(ClassCase{.name = "Serial", .base_class = 0x07, .subclass = 0x00,
                                                     .supported = true},
                                           ClassCase{.name = "OtherCommunication", .base_class = 0x07,
                                                     .subclass = 0x80, .supported = true},
                                           ClassCase{.name = "ParallelPort", .base_class = 0x07, .subclass = 0x01,
                                                     .supported = false},
                                           // Half of "other": the whole subclass byte is compared.
                                           ClassCase{.name = "Subclass40", .base_class = 0x07, .subclass = 0x40,
                                                     .supported = false},
                                           ClassCase{.name = "BridgeClass", .base_class = 0x06, .subclass = 0x00,
                                                     .supported = false}), RowName());

TEST_F(PciSerialTest, AnIoBarControllerIsUsedThroughPciIo) {
  host::PciSerial serial;
  serial.device = 3;
  serial.bar = host::IoBar{0, 0xE000};
  serial.bridges = {{1, 0}};
  BuildMachine({serial});
  EFI_SERIAL_IO_PROTOCOL* io = Bind(0);
  ASSERT_NE(io, nullptr);
  // Unlike a card port, a controller found by its class code has no port number in its name.
  EXPECT_EQ(NameOfPort(0), u"COM (Pci Dev3, Func0)");
  // The record keeps the PCI I/O protocol and a BAR index, and register accesses go through these
  // two. An offset within the BAR is enough; the address 0xE000 is not needed.
  EXPECT_EQ(Record(io)->PciIo, Port(0).Pci()->PciIo());
  EXPECT_EQ(Record(io)->BarIndex, 0);
  EXPECT_FALSE(Record(io)->MemoryMapped);
  EXPECT_TRUE(Port(0).Pci()->Decodes(host::AddressSpace::Io));
  EXPECT_EQ(Write(io, "pci").status, EFI_SUCCESS);
  EXPECT_EQ(Sent(0), "pci");

  ASSERT_EQ(Disconnect(0), EFI_SUCCESS);
  EXPECT_EQ(DriverOpens(0, gEfiPciIoProtocolGuid), 0u);
}

TEST_F(PciSerialTest, AMemoryBarGetsMemoryDecodingOnTheFunctionAndItsBridgesDuringSupported) {
  host::PciSerial serial;
  serial.device = 3;
  serial.subclass = PCI_SUBCLASS_SCC_OTHER;
  serial.bar = host::MemBar{1, 0xFE000000};
  // BAR 0 has no range, so the search has to move on to BAR 1 instead of settling for the first
  // BAR.
  serial.other_bars = {host::EmptyBar{0}};
  serial.bridges = {{1, 0}, {2, 0}};
  BuildMachine({serial});

  // Supported is called by itself, so the attributes checked next cannot have been set by Start.
  ASSERT_EQ(Supported(0), EFI_SUCCESS);
  EXPECT_EQ(Port(0).Pci()->CurrentAttributes() & EFI_PCI_IO_ATTRIBUTE_MEMORY, EFI_PCI_IO_ATTRIBUTE_MEMORY);
  EXPECT_EQ(Port(0).Pci()->CurrentAttributes() & EFI_PCI_IO_ATTRIBUTE_IO, 0u);
  // Without this check the loop would pass on an empty list. Both bridges need memory decoding, or
  // accesses would not get through to the function behind them.
  ASSERT_EQ(Port(0).Bridges().size(), 2u);
  for (host::PciFunction* bridge : Port(0).Bridges()) {
    EXPECT_EQ(bridge->CurrentAttributes() & EFI_PCI_IO_ATTRIBUTE_MEMORY, EFI_PCI_IO_ATTRIBUTE_MEMORY);
    ASSERT_FALSE(bridge->AttributeCalls().empty());
    EXPECT_EQ(bridge->AttributeCalls().front().operation, EfiPciIoAttributeOperationEnable);
  }
  EXPECT_TRUE(Port(0).Pci()->Decodes(host::AddressSpace::Memory));

  EFI_SERIAL_IO_PROTOCOL* io = Bind(0);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(Record(io)->BarIndex, 1);
  EXPECT_TRUE(Record(io)->MemoryMapped);
  EXPECT_EQ(Write(io, "mem").status, EFI_SUCCESS);
  EXPECT_EQ(Sent(0), "mem");
  EXPECT_EQ(platform().LiveBlocksSinceEntry(), 1u + 1u + 1u + 1u)
      << "the record, its name, parent path and device path; the BAR descriptors and parent paths are freed";
}

TEST_F(PciSerialTest, ARemainingPathMustNameAUart) {
  host::PciSerial serial;
  serial.device = 3;
  BuildMachine({serial});
  VENDOR_DEVICE_PATH other = {{MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}}, {}};
  EXPECT_EQ(Supported(0, &other.Header), EFI_UNSUPPORTED);
  // The zero rate and format are accepted because Supported goes by the node's type and subtype,
  // not by the settings in it.
  UART_DEVICE_PATH uart = {{MESSAGING_DEVICE_PATH, MSG_UART_DP, {sizeof(UART_DEVICE_PATH), 0}}, 0, 0, 0, 0, 0};
  EXPECT_EQ(Supported(0, &uart.Header), EFI_SUCCESS);
}

TEST_F(PciSerialTest, AControllerWithoutAnyRangeIsSupportedButNotStarted) {
  host::PciSerial serial;
  serial.device = 3;
  serial.bar = host::EmptyBar{0};
  serial.other_bars = {host::EmptyBar{5}};
  BuildMachine({serial});
  EXPECT_EQ(Supported(0), EFI_SUCCESS);
  // With no range found there is no kind of decoding to enable, so Supported leaves the function's
  // attributes alone.
  EXPECT_TRUE(Port(0).Pci()->AttributeCalls().empty());
  EXPECT_EQ(Start(0), EFI_DEVICE_ERROR) << "BAR 0 tried as I/O, where no UART answers";
  EXPECT_EQ(DriverOpens(0, gEfiPciIoProtocolGuid), 0u);
}

TEST_F(PciSerialTest, AFailedBarReadReadsAsAFloatingBus) {
  host::PciSerial serial;
  serial.device = 3;
  BuildMachine({serial});
  EFI_SERIAL_IO_PROTOCOL* io = Bind(0);
  ASSERT_NE(io, nullptr);
  SERIAL_PORT_DEVICE* device = Record(io);
  // Shows that reads work through the valid BAR, so the 0xFF below can be put down to the changed
  // index.
  ASSERT_EQ(SerialReadRegister(device, UART_SCR), 0xAA);
  device->BarIndex = 4;  // a BAR the function does not have: every access fails
  // A failed PCI read must not hand back stale data. 0xFF is what an empty bus returns, so the
  // probe for an unusable port needs no separate error path.
  EXPECT_EQ(SerialReadRegister(device, UART_SCR), 0xFF);
  EXPECT_TRUE(SerialPortIsUnusable(io)) << "nothing answers at the port";
  // Puts the valid BAR back, so that later work on the port, such as stopping it, reaches the UART
  // again.
  device->BarIndex = 0;
}

}  // namespace
