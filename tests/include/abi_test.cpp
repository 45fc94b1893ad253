// The shared declarations: every header together in one translation unit, GUID
// values against their registry form, the record conversions and the byte-wise node
// accessors. Sizes and offsets are pinned by static_asserts in the headers.
#include "core/record_from.h"
#include "include/acpi/description_header.h"
#include "include/acpi/resource_descriptors.h"
#include "include/acpi/spcr.h"
#include "include/pi/architectural_protocols.h"
#include "include/pi/dependency_expression.h"
#include "include/pi/file_section.h"
#include "include/pi/firmware_file.h"
#include "include/pi/firmware_volume.h"
#include "include/uefi/acpi_support.h"
#include "include/uefi/base.h"
#include "include/uefi/boot_services.h"
#include "include/uefi/component_name.h"
#include "include/uefi/component_name2.h"
#include "include/uefi/device_path.h"
#include "include/uefi/driver_binding.h"
#include "include/uefi/efi_key.h"
#include "include/uefi/key_position_data.h"
#include "include/uefi/key_position_input.h"
#include "include/uefi/pci_io.h"
#include "include/uefi/pci_serial_port_node.h"
#include "include/uefi/platform_serial_port.h"
#include "include/uefi/runtime_services.h"
#include "include/uefi/serial_io.h"
#include "include/uefi/simple_text_in.h"
#include "include/uefi/simple_text_in_ex.h"
#include "include/uefi/simple_text_out.h"
#include "include/uefi/super_io.h"
#include "include/uefi/system_table.h"
#include "include/uefi/terminal_guids.h"
#include "include/uefi/variable_guids.h"
#include "serial/serial_port_device.h"
#include "terminal/terminal_device.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the shared declarations by the bytes, addresses and calls they give at run time.
// RegistryForm turns a GUID into text, and the table test compares that text with the strings in
// kGuids, while further tests look at raw memory and at object identity. The record and node tests
// build a zeroed record or buffer on the stack, act on it through the header helpers and then read
// single bytes back. The last tests call through a services table filled with a local function and
// split resource tag bytes into their fields. The tests share no mutable state, so they can run in
// any order.
std::string RegistryForm(const EFI_GUID& Guid) {
  // The text has 32 hex digits and 4 hyphens, 36 characters, and the last place holds the
  // terminating NUL. With a smaller buffer snprintf would cut the text short and no row could
  // match.
  char Text[37];
  // The first three fields are printed as numbers, so their byte order in memory does not show
  // here. Data4 is printed byte by byte, two before the last hyphen and six after it. The digits
  // come out in upper case, so the strings in kGuids must be upper case too.
  std::snprintf(Text, sizeof(Text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                Guid.Data1, Guid.Data2, Guid.Data3, Guid.Data4[0], Guid.Data4[1], Guid.Data4[2],
                Guid.Data4[3], Guid.Data4[4], Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]);
  return Text;
}

struct GuidCase {
  const char* Name;
  // A reference, so the row reads the header's own object and not a copy taken when the table was
  // built.
  const EFI_GUID& Guid;
  const char* Registry;
};

// Each GUID as the published registry string; a mistyped byte in a header shows by name.
const GuidCase kGuids[] = {
    {"DevicePath", gEfiDevicePathProtocolGuid, "09576E91-6D3F-11D2-8E39-00A0C969723B"},
    {"DriverBinding", gEfiDriverBindingProtocolGuid, "18A031AB-B443-4D1A-A5C0-0C09261E9F71"},
    {"ComponentName", gEfiComponentNameProtocolGuid, "107A772C-D5E1-11D4-9A46-0090273FC14D"},
    {"ComponentName2", gEfiComponentName2ProtocolGuid, "6A7A5CFF-E8D9-4F70-BADA-75AB3025CE14"},
    {"SerialIo", gEfiSerialIoProtocolGuid, "BB25CF6F-F1D4-11D2-9A0C-0090273FC1FD"},
    {"SimpleTextIn", gEfiSimpleTextInProtocolGuid, "387477C1-69C7-11D2-8E39-00A0C969723B"},
    {"SimpleTextInEx", gEfiSimpleTextInputExProtocolGuid, "DD9E7534-7762-4698-8C14-F58517A625AA"},
    {"SimpleTextOut", gEfiSimpleTextOutProtocolGuid, "387477C2-69C7-11D2-8E39-00A0C969723B"},
    {"PciIo", gEfiPciIoProtocolGuid, "4CF5B200-68B8-4CA5-9EEC-B23E3F50029A"},
    {"ReadyToBoot", gEfiEventGroupReadyToBootGuid, "7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B"},
    {"UartFlowControl", DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL, "37499A9D-542F-4C89-A026-35DA142094E4"},
    {"AcpiSupport", gEfiAcpiSupportProtocolGuid, "DBFF9D55-89B7-46DA-BDDF-677D3DC0241D"},
    {"SuperIo", gSuperIoLogicalDeviceProtocolGuid, "51E9B4F9-555D-476C-8BB5-BD18D9A68878"},
    {"PlatformSerialPort", gPlatformSerialPortProtocolGuid, "50DC5C90-1D33-4FD6-87E5-063B1DFA2170"},
    {"KeyPositionInput", gKeyPositionInputProtocolGuid, "0ADFB62D-FF74-484C-8944-F85C4BEA87A8"},
    {"Vt100", EFI_VT_100_GUID, "DFA66065-B419-11D3-9A2D-0090273FC14D"},
    {"Vt100Plus", EFI_VT_100_PLUS_GUID, "7BAEC70B-57E0-4C76-8E87-2F9E28088343"},
    {"VtUtf8", EFI_VT_UTF8_GUID, "AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88"},
    {"PcAnsi", EFI_PC_ANSI_GUID, "E0C14753-F9BE-11D2-9A0C-0090273FC14D"},
    {"PciSerialPortNode", gPciSerialPortNodeGuid, "32D1497B-288C-440A-9FC3-651A14EFC7B4"},
    {"SerialPortsVariable", SERIAL_PORTS_VARIABLE_GUID, "560BF58A-1E0D-4D7E-953F-2980A261E031"},
    {"DebuggerSerialPortsVariable", DEBUGGER_SERIAL_PORTS_VARIABLE_GUID,
     "97CA1A5B-B760-4D1F-A54B-D19092032C90"},
    {"SetupVariable", gSetupVariableGuid, "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9"},
};

// The left side is a std::string, so the comparison is by content although Registry is a plain
// pointer. EXPECT_EQ lets the loop go on after a mismatch, so one run names all the wrong rows.
TEST(GuidTest, EveryGuidMatchesItsRegistryForm) {
  for (const GuidCase& Case : kGuids) {
    EXPECT_EQ(RegistryForm(Case.Guid), Case.Registry) << Case.Name;
  }
}

// GUIDs are compared as 16 bytes in memory: the first three fields little-endian.
TEST(GuidTest, InMemoryByteOrderIsLittleEndianForTheFirstThreeFields) {
  // For BB25CF6F-F1D4-11D2-9A0C-0090273FC1FD the first field is stored as 6F CF 25 BB, the second
  // as D4 F1 and the third as D2 11. The last eight bytes keep the order in which they are
  // written.
  const std::array<UINT8, 16> Expected = {0x6F, 0xCF, 0x25, 0xBB, 0xD4, 0xF1, 0xD2, 0x11,
                                          0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0xFD};
  std::array<UINT8, 16> Actual;
  std::memcpy(Actual.data(), &gEfiSerialIoProtocolGuid, Actual.size());
  EXPECT_EQ(Actual, Expected);
}

// Addresses are compared here, not values. A spelling that defined its own copy would still pass
// the value table, but it would fail here.
TEST(GuidTest, SpellingsOfOneGuidShareOneObject) {
  EXPECT_EQ(&PCI_SERIAL_PORT_NODE_GUID, &gPciSerialPortNodeGuid);
  EXPECT_EQ(&SETUP_VARIABLE_GUID, &gSetupVariableGuid);
  EXPECT_EQ(&gEfiVT100Guid, &EFI_VT_100_GUID);
  EXPECT_EQ(&gEfiUartFlowControlDevicePathGuid, &DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL);
  EXPECT_EQ(&EFI_EVENT_GROUP_READY_TO_BOOT, &gEfiEventGroupReadyToBootGuid);
}

// Every interface of a record converts back to the record that embeds it.
TEST(RecordFromTest, EveryTerminalInterfaceFindsItsRecord) {
  // No function pointer in the record is called, so a zeroed record is enough: the conversions
  // work on addresses alone.
  TERMINAL_DEVICE Terminal{};
  EXPECT_EQ(RecordFrom<&TERMINAL_DEVICE::SimpleInput>(&Terminal.SimpleInput), &Terminal);
  EXPECT_EQ(RecordFrom<&TERMINAL_DEVICE::SimpleInputEx>(&Terminal.SimpleInputEx), &Terminal);
  EXPECT_EQ(RecordFrom<&TERMINAL_DEVICE::KeyPositionInput>(&Terminal.KeyPositionInput), &Terminal);
  EXPECT_EQ(RecordFrom<&TERMINAL_DEVICE::SimpleTextOutput>(&Terminal.SimpleTextOutput), &Terminal);
  // The conversion must also accept an interface reached through a const record and still arrive
  // at the same address.
  const TERMINAL_DEVICE& Constant = Terminal;
  EXPECT_EQ(RecordFrom<&TERMINAL_DEVICE::SimpleTextOutput>(&Constant.SimpleTextOutput), &Terminal);
}

TEST(RecordFromTest, SerialInterfaceIsTheRecordAndCarriesTheSignatureBehindIt) {
  SERIAL_PORT_DEVICE Device{};
  Device.Signature = SERIAL_PORT_DEVICE_SIGNATURE;
  EFI_SERIAL_IO_PROTOCOL* SerialIo = &Device.SerialIo;
  // The interface has to be the first member, at offset 0, so that a pointer to it and a pointer
  // to the record are the same address.
  EXPECT_EQ(static_cast<void*>(SerialIo), static_cast<void*>(&Device));
  EXPECT_EQ(RecordFrom<&SERIAL_PORT_DEVICE::SerialIo>(SerialIo), &Device);
  // Adding 1 steps over one whole interface structure, so Behind is the first byte after it. The
  // signature must start there with no padding between.
  const UINT8* Behind = reinterpret_cast<const UINT8*>(SerialIo + 1);
  // The length 4 is given because no NUL is promised after the signature. Reading bytes also fixes
  // the order in memory: the dollar sign has to come first.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Behind), 4), "$SIO");
}

// The length is two bytes, low first, at any address: a node one byte into a buffer.
TEST(DevicePathNodeTest, LengthIsReadAndWrittenAsTwoBytesAtAnyAddress) {
  std::array<UINT8, 8> Buffer{};
  // The node starts at index 1, so its type is at 1, its subtype at 2 and its length at 3 and 4.
  // The odd start would expose an accessor that relied on 16-bit alignment.
  auto* Node = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Buffer.data() + 1);
  // The two halves differ, so swapped bytes would show: 0x34 must land at index 3 and 0x12 at
  // index 4.
  SetNodeLength(Node, 0x1234);
  EXPECT_EQ(Buffer[3], 0x34);
  EXPECT_EQ(Buffer[4], 0x12);
  EXPECT_EQ(NodeLength(Node), 0x1234);
  // The second length fits in one byte. The high byte must still be written, or the 0x12 from
  // before would stay and the length would read as 0x1213.
  SetNodeLength(Node, sizeof(UART_DEVICE_PATH));
  EXPECT_EQ(NodeLength(Node), 19);
  EXPECT_EQ(Buffer[4], 0);
}

// The two serial nodes are stored exactly as they appear in a path.
TEST(DevicePathNodeTest, SerialRecordNodesLieBackToBackAsInThePath) {
  SERIAL_PORT_DEVICE Device{};
  Device.UartNode.Header = {MESSAGING_DEVICE_PATH, MSG_UART_DP, {}};
  SetNodeLength(&Device.UartNode.Header, sizeof(UART_DEVICE_PATH));
  // 115200 is 0x0001C200, which gives the bytes 00 C2 01 00 at offsets 8 to 11. Offsets 4 to 7 are
  // zero because the record was value-initialized.
  Device.UartNode.BaudRate = 115200;
  Device.FlowControlNode.Header = {MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, {}};
  SetNodeLength(&Device.FlowControlNode.Header, sizeof(UART_FLOW_CONTROL_DEVICE_PATH));
  Device.FlowControlNode.FlowControlMap = UART_FLOW_CONTROL_HARDWARE;
  const UINT8* Bytes = reinterpret_cast<const UINT8*>(&Device.UartNode);
  const std::vector<UINT8> Uart(Bytes, Bytes + 12);
  EXPECT_EQ(Uart, (std::vector<UINT8>{0x03, 0x0E, 0x13, 0x00, 0, 0, 0, 0, 0x00, 0xC2, 0x01, 0x00}));
  // The UART node is 19 bytes long, so the next header begins at offset 19 if the nodes are
  // packed. Padding between them would move these bytes, and code that walks the path by node
  // length would miss the second node.
  EXPECT_EQ(Bytes[19], 0x03);
  EXPECT_EQ(Bytes[20], 0x0A);
  EXPECT_EQ(Bytes[21], 24);
  // Inside the second node the map follows 4 header bytes and a 16-byte GUID, hence offset 20.
  // Those 20 bytes and the 4-byte map make up the length 24 checked above.
  EXPECT_EQ(Bytes[19 + 20], 0x01);
}

// The variadic protocol-installation services keep the firmware calling convention:
// a host implementation walks the (GUID, interface) pairs with the MS va_list.
EFI_STATUS EFIAPI CountInterfacePairs(EFI_HANDLE* Handle, ...) {
  __builtin_ms_va_list Args;
  // A function with the Microsoft convention lays out its variable arguments differently from the
  // System V one, so the start and end calls must be the ms forms as well.
  __builtin_ms_va_start(Args, Handle);
  UINTN Pairs = 0;
  // The condition takes the GUID and the body takes its interface, so each round uses up two
  // arguments. A null in the GUID position ends the walk, while a null interface is left out of
  // the count but keeps the walk in step.
  while (__builtin_va_arg(Args, const EFI_GUID*) != nullptr) {
    if (__builtin_va_arg(Args, VOID*) != nullptr) ++Pairs;
  }
  __builtin_ms_va_end(Args);
  // The count travels back in the status value, where the test can read it. It is not a real
  // status code.
  return Pairs;
}

TEST(BootServicesTest, VariadicInstallPassesGuidInterfacePairs) {
  EFI_BOOT_SERVICES Services{};
  Services.InstallMultipleProtocolInterfaces = CountInterfacePairs;
  EFI_HANDLE Handle = nullptr;
  int First = 0;
  int Second = 0;
  // The walk sees the first GUID with &First, then the second with &Second, then the null that
  // ends the list, which makes 2. The interface addresses are never read through, so plain ints
  // serve.
  EXPECT_EQ(Services.InstallMultipleProtocolInterfaces(&Handle, &gEfiSerialIoProtocolGuid, &First,
                                                       &gEfiDevicePathProtocolGuid, &Second,
                                                       nullptr),
            2u);
}

// Small resource items: name in bits 6:3, length in bits 2:0.
TEST(ResourceDescriptorTest, SmallItemTagsDecodeToTheirNames) {
  struct Case {
    const char* Name;
    UINT8 Byte0;
    UINT8 ItemName;
    UINT8 Length;
  };
  // The byte 0x79, for example, is 0 1111 001 in binary: bit 7 clear, name 0x0F and length 1. The
  // length counts the bytes after the tag byte, so an item of length 2 takes three bytes in all.
  const Case kCases[] = {
      {.Name = "irq", .Byte0 = ACPI_IRQ_NOFLAG_DESCRIPTOR, .ItemName = ACPI_SMALL_IRQ_DESCRIPTOR_NAME, .Length = 2},
      {.Name = "irq with flags", .Byte0 = ACPI_IRQ_DESCRIPTOR, .ItemName = ACPI_SMALL_IRQ_DESCRIPTOR_NAME,
       .Length = 3},
      {.Name = "io port", .Byte0 = ACPI_IO_PORT_DESCRIPTOR, .ItemName = ACPI_SMALL_IO_PORT_DESCRIPTOR_NAME,
       .Length = 7},
      {.Name = "fixed io port", .Byte0 = ACPI_FIXED_LOCATION_IO_PORT_DESCRIPTOR,
       .ItemName = ACPI_SMALL_FIXED_IO_PORT_DESCRIPTOR_NAME, .Length = 3},
      {.Name = "end tag", .Byte0 = ACPI_END_TAG_DESCRIPTOR, .ItemName = ACPI_SMALL_END_TAG_DESCRIPTOR_NAME,
       .Length = 1},
  };
  for (const Case& Row : kCases) {
    EXPECT_EQ(AcpiSmallItemName(Row.Byte0), Row.ItemName) << Row.Name;
    EXPECT_EQ(AcpiSmallItemLength(Row.Byte0), Row.Length) << Row.Name;
    // Bit 7 must be clear for the name and length split to apply. In a large item the tag byte
    // holds no length; that follows in two bytes of its own.
    EXPECT_EQ(Row.Byte0 & ACPI_LARGE_ITEM_FLAG, 0) << Row.Name;
  }
}

}  // namespace
