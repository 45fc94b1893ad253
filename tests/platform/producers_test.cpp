// The serial controllers a described machine publishes, examined through the
// protocols installed on their handles, as the serial driver would see them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "include/acpi/resource_descriptors.h"
#include "platform/machine.h"
#include "tests/fixture/machine_fixture.h"
#include "include/uefi/device_path.h"
#include "include/uefi/pci_io.h"
#include "include/uefi/platform_serial_port.h"
#include "include/uefi/super_io.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

using host::AddressSpace;
using Bytes = std::vector<uint8_t>;

// Nodes spelled out byte by byte, independent of how the machine builds them.
const Bytes kPciRoot = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00, 0x00, 0x00, 0x00};
const Bytes kEnd = {0x7F, 0xFF, 0x04, 0x00};
// Function comes before device in the node, the reverse of the argument order.
Bytes PciNode(uint8_t device, uint8_t function) {
  return {0x01, 0x01, 0x06, 0x00, function, device};
}
// The uid fills the last four bytes, lowest first: 0x105 becomes 05 01 00 00.
Bytes Pnp0501Node(uint32_t uid) {
  return {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x01, 0x05, static_cast<uint8_t>(uid),
          static_cast<uint8_t>(uid >> 8), static_cast<uint8_t>(uid >> 16),
          static_cast<uint8_t>(uid >> 24)};
}
// Concatenates the nodes in the order given. It adds no end node, so callers pass kEnd last when
// they want a whole path.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class ProducersTest : public MachineTest {
 protected:
  // Gives null when the handle does not carry the protocol or the lookup fails in another way.
  // Nothing ties T to the GUID, so the caller must pair them correctly.
  template <typename T>
  T* Interface(EFI_HANDLE handle, const EFI_GUID& guid) {
    VOID* found = nullptr;
    if (EFI_ERROR(bs()->HandleProtocol(handle, &guid, &found))) return nullptr;
    return static_cast<T*>(found);
  }
  // The whole device path on a handle, end node included.
  Bytes PathOf(EFI_HANDLE handle) {
    auto* node = Interface<uint8_t>(handle, gEfiDevicePathProtocolGuid);
    if (!node) return {};
    Bytes bytes;
    for (;;) {
      // The length is stored low byte first and covers the whole node, header included: 0C 00
      // means 12 bytes.
      const size_t length = node[2] | node[3] << 8;
      const bool end = node[0] == END_DEVICE_PATH_TYPE && node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
      bytes.insert(bytes.end(), node, node + length);
      // A length below 4 cannot even cover the node's header, and 0 would keep the loop on the
      // same node forever. The bytes gathered so far are returned, so a malformed path shows up as
      // a mismatch.
      if (end || length < 4) return bytes;
      node += length;
    }
  }
  // Whether a UART answers at the address: the scratch register keeps what is written.
  bool UartAnswers(AddressSpace space, uint64_t base) {
    // An address that no device claims reads as 0xFF, so 0x5A can come back only from something
    // that stored it. The probe overwrites the scratch register.
    platform().Bus().Write(space, base + 7, 0x5A);
    return platform().Bus().Read(space, base + 7) == 0x5A;
  }
  // Ports are numbered in the order they were given to BuildMachine. The result is null for a port
  // whose handle has no PCI I/O, so tests assert on it before use.
  EFI_PCI_IO_PROTOCOL* PciIo(size_t port) {
    return Interface<EFI_PCI_IO_PROTOCOL>(Port(port).Handle(), gEfiPciIoProtocolGuid);
  }
};

TEST_F(ProducersTest, SuperIoPortsSitUnderTheLpcBridgeWithTheirUid) {
  // The second uid does not fit in one byte, so a path that kept just the low byte would be
  // caught.
  BuildMachine({host::SuperIoPort{.uid = 0, .io = 0x3F8, .irq = 4},
                host::SuperIoPort{.uid = 0x105, .io = 0x2F8, .irq = 3}});
  for (const auto& [port, uid, io] : {std::tuple{0, 0u, 0x3F8}, std::tuple{1, 0x105u, 0x2F8}}) {
    SCOPED_TRACE(port);
    const EFI_HANDLE handle = Port(port).Handle();
    EXPECT_EQ(PathOf(handle), Join({kPciRoot, PciNode(0x1F, 0), Pnp0501Node(uid), kEnd}));
    EXPECT_NE(Interface<SUPER_IO_LOGICAL_DEVICE_PROTOCOL>(handle, gSuperIoLogicalDeviceProtocolGuid),
              nullptr);
    EXPECT_TRUE(UartAnswers(AddressSpace::Io, io));
  }
}

// One row of the resource test. The status is checked first; a failing row ends there. With
// null_list set, success must come with a null list, and items is compared only when neither
// applies.
struct ResourceCase {
  const char* name;
  host::SuperIoPort port;
  EFI_STATUS status;
  bool null_list;
  std::vector<Bytes> items;
};

class SuperIoResourceTest : public ProducersTest,
                            public ::testing::WithParamInterface<ResourceCase> {};

TEST_P(SuperIoResourceTest, CurrentResourcesAnswerAsDescribed) {
  const ResourceCase& row = GetParam();
  BuildMachine({row.port});
  auto* sio = Interface<SUPER_IO_LOGICAL_DEVICE_PROTOCOL>(Port(0).Handle(),
                                                          gSuperIoLogicalDeviceProtocolGuid);
  ASSERT_NE(sio, nullptr);
  // Starts as a non-null junk pointer, so the row that expects no list passes only if the call
  // really stores null.
  RESOURCE_LIST* list = reinterpret_cast<RESOURCE_LIST*>(1);
  ASSERT_EQ(sio->GetCurrentResources(sio, FALSE, &list), row.status);
  if (EFI_ERROR(row.status)) return;
  if (row.null_list) {
    EXPECT_EQ(list, nullptr);
    return;
  }
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->ItemCount, row.items.size());
  for (size_t i = 0; i < row.items.size(); ++i) {
    const auto* item = static_cast<const uint8_t*>(list->Items[i]);
    // The item's first byte also encodes how many bytes follow it. For 0x47 that is 7, so 8 bytes
    // are compared; for 0x22 it is 2, so 3 bytes are compared.
    EXPECT_EQ(Bytes(item, item + 1 + AcpiSmallItemLength(item[0])), row.items[i]) << "item " << i;
  }
}

// Interrupts appear as a bit mask, low byte first: irq 4 gives 1 << 4, stored as 10 00. In the
// second row Irq takes the mask itself, so 0x0008 stands for irq 3. That row's explicit resources
// replace the default port and interrupt items and must keep their order.
INSTANTIATE_TEST_SUITE_P(
    Lists, SuperIoResourceTest,
    ::testing::Values(
        ResourceCase{.name = "IoPortAndIrqByDefault", .port = {.uid = 0, .io = 0x3F8, .irq = 4},
                     .status = EFI_SUCCESS, .null_list = false,
                     .items = {{0x47, 0x01, 0xF8, 0x03, 0xF8, 0x03, 0x01, 0x08}, {0x22, 0x10, 0x00}}},
        ResourceCase{.name = "DmaFixedIoIrqInOrder", .port = {.uid = 1,
                       .io = 0x2F8,
                       .irq = 3,
                       .resources = std::vector<host::SmallResource>{
                       host::resource::Dma(0x08), host::resource::FixedIo(0x2F8),
                       host::resource::Irq(0x0008)}},
                     .status = EFI_SUCCESS, .null_list = false,
                     .items = {{0x2A, 0x08, 0x00}, {0x4B, 0xF8, 0x02, 0x08}, {0x22, 0x08, 0x00}}},
        ResourceCase{.name = "Failing", .port = {.uid = 2, .resources_status = EFI_DEVICE_ERROR},
                     .status = EFI_DEVICE_ERROR, .null_list = false, .items = {}},
        ResourceCase{.name = "NoList", .port = {.uid = 3, .null_resources = true}, .status = EFI_SUCCESS,
                     .null_list = true, .items = {}}), RowName());

// The expected answers for one port. The bus, device, function and number fields are compared only
// when is_pci is true, so the other rows leave them at zero.
struct PlatformPortCase {
  const char* name;
  host::PortDescription port;
  uint64_t base;
  BOOLEAN is_pci;
  BOOLEAN memory_mapped;
  UINTN bus, device, function;
  UINT8 number;
};

class PlatformPortTest : public ProducersTest,
                         public ::testing::WithParamInterface<PlatformPortCase> {};

TEST_P(PlatformPortTest, DescribesItsPortAndCarriesNoPath) {
  const PlatformPortCase& row = GetParam();
  BuildMachine({row.port});
  const EFI_HANDLE handle = Port(0).Handle();
  auto* p = Interface<PLATFORM_SERIAL_PORT_PROTOCOL>(handle, gPlatformSerialPortProtocolGuid);
  ASSERT_NE(p, nullptr);
  // A port of this kind is found through its own protocol alone; the lookup for a device path on
  // the same handle must fail.
  EXPECT_EQ(Interface<VOID>(handle, gEfiDevicePathProtocolGuid), nullptr);

  UINT64 base = 0;
  // The value 2 is neither TRUE nor FALSE, so an output that the call leaves unset cannot match a
  // row by chance.
  BOOLEAN is_pci = 2, memory_mapped = 2;
  EXPECT_EQ(p->GetPortBase(p, &base), EFI_SUCCESS);
  EXPECT_EQ(p->GetPortKind(p, &is_pci, &memory_mapped), EFI_SUCCESS);
  EXPECT_EQ(base, row.base);
  EXPECT_EQ(is_pci, row.is_pci);
  EXPECT_EQ(memory_mapped, row.memory_mapped);
  if (row.is_pci) {
    UINTN bus = 0, device = 0, function = 0;
    UINT8 number = 0;
    EXPECT_EQ(p->GetPciPortPosition(p, &bus, &device, &function, &number), EFI_SUCCESS);
    EXPECT_EQ(std::tuple(bus, device, function, number),
              std::tuple(row.bus, row.device, row.function, row.number));
  }
  // The address space follows what the protocol reported, so a wrong memory_mapped answer would
  // also send this probe to the wrong space.
  EXPECT_TRUE(UartAnswers(memory_mapped ? AddressSpace::Memory : AddressSpace::Io, row.base));
}

// The card's port = 1 is its index on the card and comes back as number; it is separate from the
// I/O base 0x5000.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PlatformPortTest,
    ::testing::Values(
        PlatformPortCase{.name = "IoPort", .port = host::PlatformPort{.io = 0x3E8}, .base = 0x3E8, .is_pci = FALSE,
                         .memory_mapped = FALSE, .bus = 0, .device = 0, .function = 0, .number = 0},
        PlatformPortCase{.name = "MemoryMapped", .port = host::PlatformPort{.mmio = 0xFED00000}, .base = 0xFED00000,
                         .is_pci = FALSE, .memory_mapped = TRUE, .bus = 0, .device = 0, .function = 0, .number = 0},
        PlatformPortCase{.name = "PciCardPort",
                         .port = host::PciCardPort{.bus = 2, .device = 0x1C, .function = 3, .port = 1,
                           .io = 0x5000},
                         .base = 0x5000, .is_pci = TRUE, .memory_mapped = FALSE, .bus = 2, .device = 0x1C,
                         .function = 3, .number = 1}), RowName());

TEST_F(ProducersTest, PciFunctionShowsClassCodeLocationAndPath) {
  BuildMachine({host::PciSerial{.bus = 1, .device = 3, .function = 2, .subclass = 0x80,
                                .bar = host::MemBar{1, 0xFE000000}}});
  EFI_PCI_IO_PROTOCOL* pci = PciIo(0);
  ASSERT_NE(pci, nullptr);
  UINT32 class_dword = 0;
  // Reads one dword at configuration offset 8. The class code is its top byte and the subclass the
  // byte below, so the shifts by 24 and 16 pick them out.
  ASSERT_EQ(pci->Pci.Read(pci, EfiPciIoWidthUint32, 8, 1, &class_dword), EFI_SUCCESS);
  EXPECT_EQ(class_dword >> 24, PCI_CLASS_SCC);
  EXPECT_EQ((class_dword >> 16) & 0xFF, 0x80u);

  // All four start at 9, which matches none of the expected values, so an output that was never
  // written is noticed.
  UINTN segment = 9, bus = 9, device = 9, function = 9;
  ASSERT_EQ(pci->GetLocation(pci, &segment, &bus, &device, &function), EFI_SUCCESS);
  EXPECT_EQ(std::tuple(segment, bus, device, function), std::tuple(0u, 1u, 3u, 2u));
  // The bus number 1 does not appear in the path. With no bridge described, the function's node
  // follows the root directly.
  EXPECT_EQ(PathOf(Port(0).Handle()), Join({kPciRoot, PciNode(3, 2), kEnd}));
}

// Covers three described BARs, one in memory, one in I/O and one empty, and then the indexes that
// were not described at all.
TEST_F(ProducersTest, BarAttributesAreQwordDescriptorsInPoolTheCallerFrees) {
  BuildMachine({host::PciSerial{.device = 3,
                                .bar = host::MemBar{1, 0xFE000000},
                                .other_bars = {host::IoBar{4, 0x6000}, host::EmptyBar{5}}}});
  EFI_PCI_IO_PROTOCOL* pci = PciIo(0);
  ASSERT_NE(pci, nullptr);

  struct BarCase {
    uint8_t bar;
    int res_type;  // -1: no address range, only the end tag
    uint64_t base;
  };
  for (const BarCase& row : {BarCase{1, ACPI_ADDRESS_SPACE_TYPE_MEM, 0xFE000000},
                             BarCase{4, ACPI_ADDRESS_SPACE_TYPE_IO, 0x6000}, BarCase{5, -1, 0}}) {
    SCOPED_TRACE(row.bar);
    VOID* resources = nullptr;
    ASSERT_EQ(pci->GetBarAttributes(pci, row.bar, nullptr, &resources), EFI_SUCCESS);
    // The lookup shows that the block came from the pool, which the FreePool below depends on.
    ASSERT_TRUE(platform().FindBlock(resources).has_value()) << "not a pool block";
    const auto* bytes = static_cast<const uint8_t*>(resources);
    if (row.res_type >= 0) {
      EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR d;
      std::memcpy(&d, bytes, sizeof d);
      // Copies: the packed fields cannot be bound to references.
      const uint16_t length = d.Len;
      const uint64_t min = d.AddrRangeMin;
      const uint64_t size = d.AddrLen;
      EXPECT_EQ(d.Desc, ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR);
      EXPECT_EQ(length, ACPI_QWORD_ADDRESS_SPACE_BODY_LENGTH);
      EXPECT_EQ(d.ResType, row.res_type);
      EXPECT_EQ(min, row.base);
      // The UART tests reach register offset 7, so the range has to span at least 8 bytes.
      EXPECT_GT(size, 7u);
      bytes += sizeof d;
    }
    // For a real range the tag follows the descriptor skipped above; for the empty BAR it is the
    // very first byte.
    EXPECT_EQ(bytes[0], ACPI_END_TAG_DESCRIPTOR);
    EXPECT_EQ(bs()->FreePool(resources), EFI_SUCCESS);
  }
  VOID* resources = nullptr;
  // These indexes were never described and are refused, unlike BAR 5, which was described as empty
  // and succeeds with a bare end tag. The unary plus prints the index as a number instead of a
  // character.
  for (uint8_t absent : {0, 2, 3}) {
    EXPECT_EQ(pci->GetBarAttributes(pci, absent, nullptr, &resources), EFI_UNSUPPORTED) << +absent;
  }
}

// Opens the way to the UART one step at a time, device first and bridge second, and probes after
// each step. The order matters, since each failed probe shows that the steps so far are not
// enough.
TEST_F(ProducersTest, UartBehindBarAnswersOnlyOnceDecodingIsOnAllTheWayDown) {
  BuildMachine({host::PciSerial{.device = 0,
                                .subclass = 0x80,
                                .bar = host::MemBar{1, 0xFE000000},
                                .bridges = {{0x1C, 0}}}});
  EFI_PCI_IO_PROTOCOL* pci = PciIo(0);
  host::PciFunction& bridge = *Port(0).Bridges().at(0);
  auto* bridge_io = Interface<EFI_PCI_IO_PROTOCOL>(bridge.Handle(), gEfiPciIoProtocolGuid);
  ASSERT_NE(bridge_io, nullptr);
  EXPECT_EQ(PathOf(bridge.Handle()), Join({kPciRoot, PciNode(0x1C, 0), kEnd}));
  EXPECT_EQ(PathOf(Port(0).Handle()), Join({kPciRoot, PciNode(0x1C, 0), PciNode(0, 0), kEnd}));

  // Both accesses report success even while nothing decodes, so only the value tells. It is
  // cleared between write and read so that the byte just written cannot pass for an answer.
  auto scratch_survives = [&] {
    UINT8 value = 0xA5;
    EXPECT_EQ(pci->Mem.Write(pci, EfiPciIoWidthUint8, 1, 7, 1, &value), EFI_SUCCESS);
    value = 0;
    EXPECT_EQ(pci->Mem.Read(pci, EfiPciIoWidthUint8, 1, 7, 1, &value), EFI_SUCCESS);
    return value == 0xA5;
  };
  EXPECT_FALSE(scratch_survives()) << "nothing decodes yet";
  ASSERT_EQ(pci->Attributes(pci, EfiPciIoAttributeOperationEnable, EFI_PCI_IO_ATTRIBUTE_MEMORY,
                            nullptr),
            EFI_SUCCESS);
  EXPECT_FALSE(scratch_survives()) << "the bridge does not forward memory yet";
  ASSERT_EQ(bridge_io->Attributes(bridge_io, EfiPciIoAttributeOperationEnable,
                                  EFI_PCI_IO_ATTRIBUTE_IO, nullptr),
            EFI_SUCCESS);
  EXPECT_FALSE(scratch_survives()) << "I/O decoding does not open a memory BAR";
  ASSERT_EQ(bridge_io->Attributes(bridge_io, EfiPciIoAttributeOperationEnable,
                                  EFI_PCI_IO_ATTRIBUTE_MEMORY, nullptr),
            EFI_SUCCESS);
  EXPECT_TRUE(scratch_survives());

  // Looked at before the Get request below, when the bridge has received just the two enable
  // requests: I/O at index 0 and memory at index 1.
  ASSERT_EQ(bridge.AttributeCalls().size(), 2u);
  EXPECT_EQ(bridge.AttributeCalls()[1].operation, EfiPciIoAttributeOperationEnable);
  EXPECT_EQ(bridge.AttributeCalls()[1].attributes, EFI_PCI_IO_ATTRIBUTE_MEMORY);
  UINT64 now = 0;
  ASSERT_EQ(bridge_io->Attributes(bridge_io, EfiPciIoAttributeOperationGet, 0, &now), EFI_SUCCESS);
  // The second request named memory alone, yet I/O is still on: enabling adds to the attributes
  // already set instead of replacing them.
  EXPECT_EQ(now, EFI_PCI_IO_ATTRIBUTE_IO | EFI_PCI_IO_ATTRIBUTE_MEMORY);
  // An attribute the function does not support is refused, not silently ignored.
  EXPECT_EQ(pci->Attributes(pci, EfiPciIoAttributeOperationEnable, EFI_PCI_IO_ATTRIBUTE_VGA_IO,
                            nullptr),
            EFI_UNSUPPORTED);
}

TEST_F(ProducersTest, BarAccessChecksSpaceIndexAndRange) {
  BuildMachine({host::PciSerial{.device = 5, .bar = host::IoBar{0, 0xE000}}});
  EFI_PCI_IO_PROTOCOL* pci = PciIo(0);
  // I/O decoding has to be on first, or the value written below would not be read back.
  ASSERT_EQ(pci->Attributes(pci, EfiPciIoAttributeOperationEnable, EFI_PCI_IO_ATTRIBUTE_IO, nullptr),
            EFI_SUCCESS);
  UINT8 value = 0x3C;
  EXPECT_EQ(pci->Io.Write(pci, EfiPciIoWidthUint8, 0, 7, 1, &value), EFI_SUCCESS);
  value = 0;
  EXPECT_EQ(pci->Io.Read(pci, EfiPciIoWidthUint8, 0, 7, 1, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 0x3C);
  // Each refused read changes one thing from the read that worked: the address space, the BAR
  // index, the offset or the buffer. Offset 8 is the first one past the UART's registers, 0 to 7.
  EXPECT_EQ(pci->Mem.Read(pci, EfiPciIoWidthUint8, 0, 7, 1, &value), EFI_UNSUPPORTED);
  EXPECT_EQ(pci->Io.Read(pci, EfiPciIoWidthUint8, 1, 7, 1, &value), EFI_UNSUPPORTED);
  EXPECT_EQ(pci->Io.Read(pci, EfiPciIoWidthUint8, 0, 8, 1, &value), EFI_UNSUPPORTED);
  EXPECT_EQ(pci->Io.Read(pci, EfiPciIoWidthUint8, 0, 7, 1, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(ProducersTest, ControllersBehindOneBridgeShareIt) {
  BuildMachine({host::PciSerial{.device = 0, .bar = host::IoBar{0, 0xE000}, .bridges = {{0x1C, 0}}},
                host::PciSerial{.device = 1, .bar = host::IoBar{0, 0xE100}, .bridges = {{0x1C, 0}}}});
  // Both descriptions name the bridge at device 0x1C, function 0, and must end up with the same
  // bridge object, not two equal ones.
  EXPECT_EQ(Port(0).Bridges(), Port(1).Bridges());
  // Two controllers and one bridge make 3 handles; a bridge published once per controller would
  // make 4.
  EXPECT_EQ(platform().HandlesWith(gEfiPciIoProtocolGuid).size(), 3u);

  // The nearest handle with PCI I/O above a place below the bridge is the bridge.
  Bytes below = Join({kPciRoot, PciNode(0x1C, 0), PciNode(7, 0), kEnd});
  // The path points into the vector's bytes, so below must outlive the search. LocateDevicePath
  // also moves this pointer on to the part of the path it did not match.
  auto* path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(below.data());
  EFI_HANDLE found = nullptr;
  // The controllers sit at devices 0 and 1, so neither is a prefix of a path that goes through
  // device 7.
  ASSERT_EQ(bs()->LocateDevicePath(&gEfiPciIoProtocolGuid, &path, &found), EFI_SUCCESS);
  EXPECT_EQ(found, Port(0).Bridges()[0]->Handle());
}

TEST_F(ProducersTest, TeardownRemovesEveryHandleAndUart) {
  BuildMachine({host::SuperIoPort{.uid = 0, .io = 0x3F8, .irq = 4}, host::PlatformPort{.io = 0x3E8},
                host::PciSerial{.device = 2, .bar = host::IoBar{0, 0xE000}, .bridges = {{0x1C, 0}}}});
  // The platform may hold handles that are not the machine's, so the test compares a difference
  // and not an absolute count.
  const size_t before = platform().Handles().size();
  ASSERT_EQ(machine().Teardown(), EFI_SUCCESS);
  // The four are the Super I/O port, the platform port, the PCI controller and the bridge above
  // it, which was described only as part of that controller.
  EXPECT_EQ(platform().Handles().size(), before - 4);
  EXPECT_FALSE(UartAnswers(AddressSpace::Io, 0x3F8));
  EXPECT_FALSE(UartAnswers(AddressSpace::Io, 0x3E8));
  EXPECT_FALSE(UartAnswers(AddressSpace::Io, 0xE000));
}

TEST_F(ProducersTest, TeardownTakesDownABoundSerialPort) {
  BuildMachine({host::SuperIoPort{.uid = 0, .io = 0x3F8, .irq = 4}});
  ASSERT_EQ(Connect(0), EFI_SUCCESS);
  // Without a child handle here the driver would not be attached, and the teardown below would
  // only repeat the unbound case.
  ASSERT_FALSE(platform().ChildrenOf(Port(0).Handle()).empty()) << "the serial driver took the port";
  // The driver is still connected at this point. Teardown has to succeed anyway and leave no
  // handle carrying the Super I/O protocol, with no disconnect call needed from the test.
  EXPECT_EQ(machine().Teardown(), EFI_SUCCESS);
  EXPECT_TRUE(platform().HandlesWith(gSuperIoLogicalDeviceProtocolGuid).empty());
}

}  // namespace
