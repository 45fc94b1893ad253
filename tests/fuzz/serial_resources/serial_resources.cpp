// Super I/O resource lists of any shape (descriptors of any tag and length, in any
// order, a failing or absent list) and ACPI and UART node bytes (the controller's
// ACPI node with any HID and UID, a remaining path with any UART node) through the
// serial driver's Supported and Start, with the terminal driver started on
// whatever port comes of it.
//
// Where the port was found is checked against the list: a serial port started on
// the device has the I/O base of the last I/O port or fixed-location I/O port
// descriptor long enough to hold it (the later overwrites the earlier), and the SPCR
// table that Setup asks for names that base and the highest IRQ of the last such IRQ
// descriptor (0 for either when the list has none).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "include/records/serial_port_device.h"

#include "include/uefi/super_io.h"
#include "tests/fuzz/harness/fuzz_machine.h"
#include "tests/fuzz/harness/fuzz_paths.h"

namespace {

using fuzz::FuzzInput;
using fuzz::FuzzMachine;

constexpr size_t kMaxItems = 6;
constexpr size_t kMaxItemBytes = 12;
constexpr uint8_t kLargeItem = 0x80;
constexpr uint8_t kSmallLengthMask = 0x07;
constexpr EFI_STATUS kListStatus[] = {EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS, EFI_DEVICE_ERROR, EFI_NOT_FOUND};

// Small descriptors as a Super I/O driver reports them, or any bytes.
host::SmallResource PickResource(FuzzInput& in) {
  switch (in.U8() % 5) {
    case 0: return host::resource::IoPort(in.U16(), in.U8());
    case 1: return host::resource::FixedIo(in.U16(), in.U8());
    case 2: return host::resource::Irq(in.U16());
    case 3: return host::resource::Dma(in.U8());
    default: {
      // Any tag, with as many bytes as its header says (a descriptor's only length).
      const uint8_t tag = in.U8();
      host::SmallResource item{tag};
      size_t length = tag & kSmallLengthMask;
      if (tag & kLargeItem) {
        length = in.U8() % kMaxItemBytes;
        item.push_back(static_cast<uint8_t>(length));
        item.push_back(0);
      }
      for (size_t i = 0; i < length; ++i) item.push_back(in.U8());
      return item;
    }
  }
}

host::SuperIoResources PickResources(FuzzInput& in) {
  host::SuperIoResources resources;
  const size_t count = in.U8() % (kMaxItems + 1);
  for (size_t i = 0; i < count && !in.Done(); ++i) resources.items.push_back(PickResource(in));
  resources.status = in.Pick(kListStatus);
  resources.null_list = in.U8() == 0xFF;
  return resources;
}

// The Super I/O device path, PciRoot/Pci(1F,0)/ACPI(HID, UID), with any HID and UID
// and any nodes behind it.
std::vector<uint8_t> PickControllerPath(FuzzInput& in) {
  const uint8_t root[] = {ACPI_DEVICE_PATH, ACPI_DP, 12, 0, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0,
                          HARDWARE_DEVICE_PATH, HW_PCI_DP, 6, 0, 0x00, 0x1F};
  std::vector<uint8_t> path(std::begin(root), std::end(root));
  ACPI_HID_DEVICE_PATH node{};
  node.Header = {ACPI_DEVICE_PATH, ACPI_DP, {sizeof node, 0}};
  node.HID = in.Bool() ? EISA_PNP_ID(0x0501) : in.U32();
  node.UID = in.Bool() ? in.U8() % 5 : in.U32();
  const auto* bytes = reinterpret_cast<const uint8_t*>(&node);
  path.insert(path.end(), bytes, bytes + sizeof node);
  std::vector<uint8_t> tail = fuzz::PickDevicePath(in, 2);
  path.insert(path.end(), tail.begin(), tail.end());
  return path;
}

// A UART node with any settings (and, after it, anything), as a caller of
// ConnectController passes to ask for particular line settings.
std::vector<uint8_t> PickRemainingPath(FuzzInput& in) {
  UART_DEVICE_PATH uart{};
  uart.Header = {MESSAGING_DEVICE_PATH, MSG_UART_DP, {sizeof uart, 0}};
  constexpr uint64_t kBauds[] = {0, 9600, 19200, 57600, 115200, 1, 50, 1843200, UINT64_MAX};
  uart.BaudRate = in.Bool() ? in.Pick(kBauds) : in.U64();
  uart.DataBits = in.U8();
  uart.Parity = in.U8();
  uart.StopBits = in.U8();
  const auto* bytes = reinterpret_cast<const uint8_t*>(&uart);
  std::vector<uint8_t> path(bytes, bytes + sizeof uart);
  std::vector<uint8_t> tail = fuzz::PickDevicePath(in, 1);
  path.insert(path.end(), tail.begin(), tail.end());
  return path;
}

// Where the list puts the port, read as the descriptors are documented: byte 0 is
// the tag (bit 7 large, bits 6:3 the item name, bits 2:0 how many bytes follow).
struct ListedPort {
  uint16_t base = 0;
  uint8_t irq = 0;
};

ListedPort ReadList(const host::SuperIoResources& resources) {
  constexpr uint8_t kIrqItem = 4, kIoPortItem = 8, kFixedIoItem = 9;
  ListedPort listed;
  if (resources.null_list) return listed;
  for (const host::SmallResource& item : resources.items) {
    if (item.empty() || (item[0] & kLargeItem) != 0) continue;
    const size_t after_tag = item[0] & kSmallLengthMask;
    auto field = [&](size_t offset, uint16_t* value) {
      if (offset + 2 > 1 + after_tag || offset + 2 > item.size()) return false;
      *value = static_cast<uint16_t>(item[offset] | item[offset + 1] << 8);
      return true;
    };
    uint16_t value = 0;
    switch ((item[0] >> 3) & 0x0F) {
      case kIoPortItem:
        if (field(2, &value)) listed.base = value;
        break;
      case kFixedIoItem:
        if (field(1, &value)) listed.base = value;
        break;
      case kIrqItem:
        if (field(1, &value)) {
          listed.irq = 0;
          for (uint8_t bit = 0; bit < 16; ++bit) {
            if (value & (1u << bit)) listed.irq = bit;
          }
        }
        break;
      default:
        break;
    }
  }
  return listed;
}

[[noreturn]] void Wrong(const char* what, uint64_t got, uint64_t listed) {
  std::fprintf(stderr, "Super I/O resources: %s: %#llx, the list says %#llx\n", what,
               static_cast<unsigned long long>(got), static_cast<unsigned long long>(listed));
  std::abort();
}

void CheckWhereThePortIs(FuzzMachine& m, EFI_HANDLE controller, bool own_path, const ListedPort& listed,
                         host::AcpiSupport& acpi) {
  for (EFI_HANDLE child : m.platform().ChildrenOf(controller, m.SerialDriver())) {
    const auto* io = static_cast<const EFI_SERIAL_IO_PROTOCOL*>(m.platform().InterfaceOn(child, gEfiSerialIoProtocolGuid));
    if (io == nullptr) continue;
    const auto* port = reinterpret_cast<const SERIAL_PORT_DEVICE*>(io);
    if (port->BaseAddress != listed.base) Wrong("the serial port's I/O base", port->BaseAddress, listed.base);
  }
  // Under a path of its own the device may be found through another device's path.
  if (own_path || acpi.Tables().empty()) return;
  const std::vector<uint8_t>& table = acpi.Tables()[0].bytes;
  uint64_t base = 0;
  for (size_t i = 0; i < 8; ++i) base |= uint64_t{table[44 + i]} << (8 * i);
  if (base != listed.base) Wrong("the SPCR table's base address", base, listed.base);
  if (table[53] != listed.irq) Wrong("the SPCR table's IRQ", table[53], listed.irq);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  auto scenario = [&](FuzzMachine& m) {
    const size_t port = in.U8() % fuzz::kPortCount;
    host::SuperIoDevice& device = *m.machine().Port(port).SuperIo();
    const host::SuperIoResources resources = PickResources(in);
    device.SetResources(resources);
    // The first port identified takes slot 0; its table describes where it is.
    host::SetupVariable setup;
    setup.spcr = {.enable = 1, .port = 0, .terminal_type = 0, .baud_rate = 7, .flow_control = 0};
    m.StoreSetup(setup);
    host::AcpiSupport& acpi = m.AddAcpiSupport();
    EFI_HANDLE controller = device.Handle();
    const bool own_path = in.Bool();
    if (own_path) {
      // The same device under a path of its own.
      uint8_t* path = m.Keep(PickControllerPath(in));
      controller = m.AddHandle({{&gEfiDevicePathProtocolGuid, path}, {&gSuperIoLogicalDeviceProtocolGuid, device.Protocol()}});
      if (controller == nullptr) return;
    }
    EFI_DEVICE_PATH_PROTOCOL* remaining = nullptr;
    if (in.Bool()) remaining = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(m.Keep(PickRemainingPath(in)));
    m.bs()->ConnectController(controller, nullptr, remaining, TRUE);
    // A second connect finds the port started already, or starts it now.
    if (in.Bool()) m.bs()->ConnectController(controller, nullptr, nullptr, TRUE);
    CheckWhereThePortIs(m, controller, own_path, ReadList(resources), acpi);
  };
  // The rates the input programs are what is fuzzed, not their timing: a port set
  // to 50 baud drains as fast as one at 115200.
  fuzz::Run(scenario, fuzz::LineSpeed::kDrainsAtOnce);
  return 0;
}
