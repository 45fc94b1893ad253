// Which port slot a serial controller is: Super I/O PNP0501 ports get theirs from the
// inventory, a debug agent's port has none, and every other port is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/inventory.h"
#include "terminal/port_slot.h"
#include "terminal/terminal_driver.h"
#include "terminal/terminal_types.h"
#include "tests/core/inventory_names.h"
#include "tests/fixture/device_path_bytes.h"
#include "tests/fixture/stack_fixture.h"
#include "include/uefi/pci_serial_port_node.h"
#include "include/uefi/serial_io.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

using namespace path_bytes;
using inventory_vars::kDebuggerVar;
using inventory_vars::kEnabledVar;
using inventory_vars::kLocationVar;

constexpr uint32_t kPnp0501 = 0x050141D0;
constexpr uint32_t kPnp0A03 = 0x0A0341D0;

Bytes PciRoot() { return Acpi(kPnp0A03, 0); }
Bytes HardwareVendor(const EFI_GUID& guid, const Bytes& data = {}) { return Vendor(HARDWARE_DEVICE_PATH, guid, data); }
// A hardware node of another sub-type (memory-mapped) whose bytes after the header
// happen to spell the GUID.
Bytes HardwareNotVendor(const EFI_GUID& guid) {
  Bytes node = Vendor(HARDWARE_DEVICE_PATH, guid, {0, 0, 0, 0});
  node[1] = HW_MEMMAP_DP;
  return node;
}

struct SlotCase {
  const char* name;
  Bytes path;
  EFI_STATUS status;
  uint8_t slot;
  Bytes location;        // SioSerialPortsLocationVar afterwards
  uint8_t debugger_var;  // DebuggerSerialPortsEnabledVar afterwards
};

const Bytes kNoSlots(8, 0);

const SlotCase kSlotCases[] = {
    {.name = "SuperIoPortByUidLowByte", .path = Cat({PciRoot(), Pci(0x1F, 0), Acpi(kPnp0501, 0x105), Uart(), End()}),
     .status = EFI_SUCCESS, .slot = 0, .location = {0x05, 0, 0, 0, 0xFF, 0, 0, 0}, .debugger_var = 0},
    {.name = "SuperIoNodeItself", .path = Cat({PciRoot(), Pci(0x1F, 0), Acpi(kPnp0501, 2), End()}),
     .status = EFI_SUCCESS, .slot = 0, .location = {0x02, 0, 0, 0, 0xFF, 0, 0, 0}, .debugger_var = 0},
    {.name = "PciCardPort",
     .path = Cat({PciRoot(), Pci(2, 0), HardwareVendor(gPciSerialPortNodeGuid, {2, 0x1C, 3, 1}), Uart(), End()}),
     .status = EFI_UNSUPPORTED, .slot = 0xFF, .location = kNoSlots, .debugger_var = 0},
    {.name = "PciUartWithoutSuperIo", .path = Cat({PciRoot(), Pci(3, 0), Uart(), End()}), .status = EFI_UNSUPPORTED,
     .slot = 0xFF, .location = kNoSlots, .debugger_var = 0},
    {.name = "OtherAcpiDevice", .path = Cat({PciRoot(), Pci(0x1F, 0), Acpi(0x050241D0, 0), Uart(), End()}),
     .status = EFI_UNSUPPORTED, .slot = 0xFF, .location = kNoSlots, .debugger_var = 0},
    {.name = "DebugAgentsPort", .path = Cat({HardwareVendor(gEfiSerialIoProtocolGuid), Uart(), End()}),
     .status = EFI_SUCCESS, .slot = 0xFF, .location = kNoSlots, .debugger_var = 1},
    {.name = "SerialIoGuidInANodeThatIsNoVendorNode",
     .path = Cat({HardwareNotVendor(gEfiSerialIoProtocolGuid), Uart(), End()}), .status = EFI_UNSUPPORTED,
     .slot = 0xFF, .location = kNoSlots, .debugger_var = 0},
    // A serial-I/O vendor node anywhere but first does not make a debugger's port.
    {.name = "SerialIoVendorNodeNotFirst",
     .path = Cat({Pci(3, 0), HardwareVendor(gEfiSerialIoProtocolGuid), Uart(), End()}), .status = EFI_UNSUPPORTED,
     .slot = 0xFF, .location = kNoSlots, .debugger_var = 0},
    // The UID lies outside a PNP0501 node only 8 bytes long: the port cannot be told
    // apart from others and gets no slot; the bytes behind the node are not a UID.
    {.name = "SuperIoNodeWithoutUid",
     .path = Cat({PciRoot(), Pci(0x1F, 0), Node(ACPI_DEVICE_PATH, ACPI_DP, Le32(kPnp0501)), Uart(), End()}),
     .status = EFI_UNSUPPORTED, .slot = 0xFF, .location = kNoSlots, .debugger_var = 0},
    {.name = "EmptyPath", .path = End(), .status = EFI_UNSUPPORTED, .slot = 0xFF, .location = kNoSlots,
     .debugger_var = 0},
};

class PortSlot : public ImageTest, public testing::WithParamInterface<SlotCase> {};

TEST_P(PortSlot, FollowsTheControllersPath) {
  const SlotCase& c = GetParam();
  Bytes path = c.path;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs()->InstallMultipleProtocolInterfaces(&handle, &gEfiDevicePathProtocolGuid, path.data(), nullptr),
            EFI_SUCCESS);

  UINT8 slot = 0x42;
  EXPECT_EQ(GetTerminalPortSlot(&gTerminalDriverBinding, handle, &slot), c.status);
  EXPECT_EQ(slot, c.slot);
  EXPECT_EQ(inventory_vars::Bytes(platform(), kLocationVar), c.location);
  EXPECT_EQ(inventory_vars::Bytes(platform(), kDebuggerVar), Bytes{c.debugger_var});

  EXPECT_EQ(bs()->UninstallMultipleProtocolInterfaces(handle, &gEfiDevicePathProtocolGuid, path.data(), nullptr),
            EFI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Paths, PortSlot, testing::ValuesIn(kSlotCases), RowName());

TEST_F(ImageTest, ControllerWithoutDevicePathHasNoSlot) {
  UINT32 marker = 0;
  EFI_HANDLE handle = nullptr;
  const EFI_GUID kOther = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  ASSERT_EQ(bs()->InstallMultipleProtocolInterfaces(&handle, &kOther, &marker, nullptr), EFI_SUCCESS);
  UINT8 slot = 0;
  EXPECT_EQ(GetTerminalPortSlot(&gTerminalDriverBinding, handle, &slot), EFI_UNSUPPORTED);
  EXPECT_EQ(slot, NO_PORT_SLOT);
  EXPECT_EQ(bs()->UninstallMultipleProtocolInterfaces(handle, &kOther, &marker, nullptr), EFI_SUCCESS);
}

// A PNP0501 port for which the inventory has no slot left is refused.
TEST_F(ImageTest, FullInventoryRefusesANewPort) {
  inventory_vars::Put(platform(), kLocationVar, 7, {0, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF});
  Bytes path = Cat({PciRoot(), Pci(0x1F, 0), Acpi(kPnp0501, 4), Uart(), End()});
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs()->InstallMultipleProtocolInterfaces(&handle, &gEfiDevicePathProtocolGuid, path.data(), nullptr),
            EFI_SUCCESS);
  UINT8 slot = 0;
  EXPECT_EQ(GetTerminalPortSlot(&gTerminalDriverBinding, handle, &slot), EFI_UNSUPPORTED);
  EXPECT_EQ(slot, NO_PORT_SLOT);
  EXPECT_EQ(bs()->UninstallMultipleProtocolInterfaces(handle, &gEfiDevicePathProtocolGuid, path.data(), nullptr),
            EFI_SUCCESS);
}

// The slots, and with them each port's options, stay with the port's UID from boot
// to boot, whatever order the ports are identified in.
class PortIdentification : public StackTest {
 protected:
  void Boot(std::vector<host::PortDescription> ports) {
    if (has_booted_) RebootStack();
    has_booted_ = true;
    BuildMachine(std::move(ports));
    ConnectAll();
  }
  bool has_booted_ = false;
};

using PortIdentificationForms = BothForms<PortIdentification>;
INSTANTIATE_BOTH_FORMS(PortIdentificationForms);

TEST_P(PortIdentificationForms, SlotsFollowTheUidAcrossBoots) {
  setup.ports[0].terminal_type = host::setup_terminal::kPcAnsi;  // slot 0
  setup.ports[1].terminal_type = host::setup_terminal::kVt100;  // slot 1
  StoreSetup();

  Boot({Com2(), Com1()});  // UID 1 is identified first
  EXPECT_EQ(inventory_vars::Bytes(platform(), kLocationVar), (Bytes{0x01, 0x00, 0, 0, 0xFF, 0xFF, 0, 0}));
  EXPECT_EQ(inventory_vars::Bytes(platform(), kEnabledVar), (Bytes{1, 1, 0, 0}));
  EXPECT_EQ(Terminal(0)->Record()->TerminalType, TerminalTypePcAnsi) << "UID 1 has slot 0";
  EXPECT_EQ(Terminal(1)->Record()->TerminalType, TerminalTypeVt100) << "UID 0 has slot 1";

  Boot({Com1()});  // only UID 0 this time
  EXPECT_EQ(inventory_vars::Bytes(platform(), kEnabledVar), (Bytes{0, 1, 0, 0}));
  EXPECT_EQ(Terminal(0)->Record()->TerminalType, TerminalTypeVt100) << "UID 0 keeps slot 1 and its options";
}

// A slot is taken only once the port's UID is recorded in it. When that write fails
// the port has no slot, and no terminal, for this start; the slot stays free, the
// port's next start claims it, and every port keeps its own slot's options.
TEST_P(PortIdentificationForms, FailedUidWriteLeavesTheSlotFreeForTheNextStart) {
  namespace type = host::setup_terminal;
  const uint8_t kSlotTypes[] = {type::kPcAnsi, type::kVt100, type::kVtUtf8, type::kVt100Plus};
  for (size_t slot = 0; slot < 4; slot++) setup.ports[slot].terminal_type = kSlotTypes[slot];
  StoreSetup();
  BuildMachine({Com1(), Com2()});

  platform().FailSetVariable(kLocationVar.name, host::FaultMode::Once);
  Connect(0);
  EXPECT_FALSE(Terminal(0).has_value());
  EXPECT_EQ(inventory_vars::Bytes(platform(), kLocationVar), kNoSlots);
  EXPECT_EQ(inventory_vars::Bytes(platform(), kEnabledVar), (Bytes{0, 0, 0, 0}));

  // The serial driver holds COM1 already: its child is connected again.
  ASSERT_EQ(bs()->ConnectController(SerialChild(0), nullptr, nullptr, FALSE), EFI_SUCCESS);
  ASSERT_EQ(Connect(1), EFI_SUCCESS);
  EXPECT_EQ(inventory_vars::Bytes(platform(), kLocationVar), (Bytes{0x00, 0x01, 0, 0, 0xFF, 0xFF, 0, 0}));
  EXPECT_EQ(inventory_vars::Bytes(platform(), kEnabledVar), (Bytes{1, 1, 0, 0}));
  EXPECT_EQ(Terminal(0)->Record()->TerminalType, kSlotTypes[0]) << "UID 0 has slot 0";
  EXPECT_EQ(Terminal(1)->Record()->TerminalType, kSlotTypes[1]) << "UID 1 has slot 1";
}

// A port is identified, and listed as enabled, even when its terminal is then refused.
TEST_P(PortIdentificationForms, RefusedPortIsStillIdentified) {
  setup.ports[0].redirection = 0;
  StoreSetup();
  Boot({Com1()});
  EXPECT_FALSE(Terminal(0).has_value());
  EXPECT_EQ(inventory_vars::Bytes(platform(), kEnabledVar), (Bytes{1, 0, 0, 0}));
}

}  // namespace
