// Super I/O resource lists of any shape (descriptors of any tag and length, in any
// order, a failing or absent list), published through the logical-device protocol
// or as a PI Super I/O device's descriptor list (small and large descriptors back to
// back, with or without an end tag, and with the logical-device protocol beside it
// or not), and ACPI and UART node bytes (the controller's ACPI node with any HID and
// UID, a remaining path with any UART node) through the serial driver's Supported
// and Start, with the terminal driver started on whatever port comes of it.
//
// Where the port was found is checked against the list: a serial port started on a
// logical device has the I/O base of the last I/O port or fixed-location I/O port
// descriptor long enough to hold it (the later overwrites the earlier), and the SPCR
// table that Setup asks for names that base and the highest IRQ of the last such IRQ
// descriptor (0 for either when the list has none). A PI device's port is started
// exactly when its list is well formed and holds an I/O range of 8 ports, and then
// at the first such range; a device with both protocols is taken through the
// logical-device protocol alone.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "include/acpi/resource_descriptors.h"
#include "include/pi/sio.h"
#include "include/uefi/super_io.h"
#include "platform/hardware/pi_super_io.h"
#include "serial/serial_port_device.h"
#include "tests/fuzz/harness/fuzz_machine.h"
#include "tests/fuzz/harness/fuzz_paths.h"
#include "tests/fuzz/harness/little_endian.h"

namespace {

using fuzz::FuzzInput;
using fuzz::FuzzMachine;
using fuzz::LittleEndian;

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

constexpr uint8_t kIoAddressSpaceForms[] = {ACPI_WORD_ADDRESS_SPACE_DESCRIPTOR, ACPI_DWORD_ADDRESS_SPACE_DESCRIPTOR,
                                           ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, ACPI_EXTENDED_ADDRESS_SPACE_DESCRIPTOR};

// The descriptors a PI Super I/O device's list may hold: the small ones above, the
// large I/O range and interrupt forms, or a large item of any tag whose declared
// length need not match its bytes.
host::SmallResource PickDescriptor(FuzzInput& in) {
  switch (in.U8() % 4) {
    case 0: {
      const uint8_t form = in.Pick(kIoAddressSpaceForms);
      const uint64_t base = in.Bool() ? in.U16() : in.U64();
      return host::resource::IoAddressSpace(form, base, in.Bool() ? in.U8() : in.U64());
    }
    case 1: return host::resource::ExtendedInterrupt(in.U32());
    case 2: {
      const uint16_t length = in.Bool() ? in.U8() % kMaxItemBytes : in.U16();
      host::SmallResource item{static_cast<uint8_t>(in.U8() | kLargeItem), static_cast<uint8_t>(length),
                               static_cast<uint8_t>(length >> 8)};
      for (size_t i = 0; i < length && i < kMaxItemBytes; ++i) item.push_back(in.U8());
      return item;
    }
    default: return PickResource(in);
  }
}

// A descriptor list, ended by an end tag or (rarely) not, or a failing or absent list.
host::PiSuperIoResources PickDescriptorList(FuzzInput& in) {
  std::vector<host::SmallResource> items;
  const size_t count = in.U8() % (kMaxItems + 1);
  for (size_t i = 0; i < count && !in.Done(); ++i) items.push_back(PickDescriptor(in));
  host::PiSuperIoResources resources;
  resources.list = host::resource::DescriptorList(items);
  if (in.U8() == 0xFF) resources.list.resize(resources.list.size() - 2);  // no end tag
  resources.status = in.Pick(kListStatus);
  resources.null_list = in.U8() == 0xFF;
  return resources;
}

// The PI Super I/O devices of the machine's ports, made once for the process; the
// inputs put their protocols on handles of their own.
host::PiSuperIoDevice& PiDeviceOf(FuzzMachine& m, size_t port) {
  static std::vector<std::unique_ptr<host::PiSuperIoDevice>> devices;
  while (devices.size() <= port) {
    const auto uid = static_cast<uint32_t>(devices.size());
    devices.push_back(std::make_unique<host::PiSuperIoDevice>(m.bs(), uid, host::PiSuperIoResources{}));
  }
  return *devices[port];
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

// The I/O base of every port the serial driver started on the controller.
std::vector<uint64_t> StartedPortBases(FuzzMachine& m, EFI_HANDLE controller) {
  std::vector<uint64_t> bases;
  for (EFI_HANDLE child : m.platform().ChildrenOf(controller, m.SerialDriver())) {
    const auto* io = static_cast<const EFI_SERIAL_IO_PROTOCOL*>(m.platform().InterfaceOn(child, gEfiSerialIoProtocolGuid));
    if (io != nullptr) bases.push_back(reinterpret_cast<const SERIAL_PORT_DEVICE*>(io)->BaseAddress);
  }
  return bases;
}

void CheckWhereThePortIs(FuzzMachine& m, EFI_HANDLE controller, bool own_path, const ListedPort& listed,
                         host::AcpiSupport& acpi) {
  for (uint64_t base : StartedPortBases(m, controller)) {
    if (base != listed.base) Wrong("the serial port's I/O base", base, listed.base);
  }
  // Under a path of its own the device may be found through another device's path.
  if (own_path || acpi.Tables().empty()) return;
  const std::vector<uint8_t>& table = acpi.Tables()[0].bytes;
  const uint64_t base = LittleEndian(&table[44], 8);
  if (base != listed.base) Wrong("the SPCR table's base address", base, listed.base);
  if (table[53] != listed.irq) Wrong("the SPCR table's IRQ", table[53], listed.irq);
}


// Where a PI device's list puts the port, read as the descriptors are documented,
// from the bytes the device hands over (the list, then zeros): the base of the first
// I/O range of at least 8 ports below 0x10000, when the end tag comes within the
// 1024 bytes the driver reads and no descriptor runs past them.
constexpr size_t kPiListMostBytes = 1024;
constexpr size_t kUartPorts = 8;

std::optional<uint16_t> RangeIn(const uint8_t* item, size_t size) {
  struct Form {
    uint8_t key;  // a small item's name, or a large item's tag
    size_t base_at, base_bytes, length_at, length_bytes;
    bool io_type;  // byte 3 must say I/O
  };
  constexpr Form kForms[] = {{8, 2, 2, 7, 1, false},   {9, 1, 2, 3, 1, false},    {0x88, 8, 2, 14, 2, true},
                             {0x87, 10, 4, 22, 4, true}, {0x8A, 14, 8, 38, 8, true}, {0x8B, 16, 8, 40, 8, true}};
  const uint8_t key = (item[0] & kLargeItem) ? item[0] : static_cast<uint8_t>((item[0] >> 3) & 0x0F);
  for (const Form& f : kForms) {
    if (f.key != key || size < f.length_at + f.length_bytes || (f.io_type && item[3] != 1)) continue;
    const uint64_t base = LittleEndian(item + f.base_at, f.base_bytes);
    const uint64_t length = LittleEndian(item + f.length_at, f.length_bytes);
    if (length >= kUartPorts && base < 0x10000 && 0x10000 - base >= kUartPorts) return static_cast<uint16_t>(base);
  }
  return std::nullopt;
}

std::optional<uint16_t> PiListedBase(const host::PiSuperIoResources& resources) {
  if (EFI_ERROR(resources.status) || resources.null_list) return std::nullopt;
  std::vector<uint8_t> bytes = resources.list;
  bytes.resize(std::max(bytes.size(), host::PiSuperIoDevice::kListBufferBytes), 0);
  std::optional<uint16_t> base;
  for (size_t at = 0; at < kPiListMostBytes;) {
    const uint8_t tag = bytes[at];
    size_t size = 1 + (tag & kSmallLengthMask);
    if (tag & kLargeItem) {
      if (at + 3 > kPiListMostBytes) return std::nullopt;
      size = 3 + (bytes[at + 1] | bytes[at + 2] << 8);
    } else if (((tag >> 3) & 0x0F) == 0x0F) {
      return base;
    }
    if (at + size > kPiListMostBytes) return std::nullopt;
    if (!base) base = RangeIn(&bytes[at], size);
    at += size;
  }
  return std::nullopt;
}

void CheckPiPort(FuzzMachine& m, EFI_HANDLE controller, bool both, const host::PiSuperIoResources& resources) {
  for (const auto& open : m.platform().OpensOf(controller, gEfiSioProtocolGuid)) {
    if (both && open.AgentHandle == m.SerialDriver()) {
      std::fprintf(stderr, "PI Super I/O: a device with both protocols was opened through EFI_SIO_PROTOCOL\n");
      std::abort();
    }
  }
  if (both) return;
  // A listed range may still have no UART answering behind it; only a port that was
  // started says where the list put it.
  const std::optional<uint16_t> listed = PiListedBase(resources);
  for (uint64_t base : StartedPortBases(m, controller)) {
    if (!listed) Wrong("a port started from a list without a UART's range, at", base, 0);
    if (base != *listed) Wrong("the PI port's I/O base", base, *listed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  auto scenario = [&](FuzzMachine& m) {
    const uint8_t choice = in.U8();
    const size_t port = choice % fuzz::kPortCount;
    const bool pi = (choice / fuzz::kPortCount) % 2 == 1;
    host::SuperIoDevice& device = *m.machine().Port(port).SuperIo();
    host::SuperIoResources resources;
    host::PiSuperIoResources pi_resources;
    bool both = false;
    if (pi) {
      pi_resources = PickDescriptorList(in);
      both = in.Bool();
    } else {
      resources = PickResources(in);
      device.SetResources(resources);
    }
    // The first port identified takes slot 0; its table describes where it is.
    host::SetupVariable setup;
    setup.spcr = {.enable = 1, .port = 0, .terminal_type = host::setup_terminal::kVt100,
                  .baud_rate = host::setup_baud::k115200, .flow_control = host::setup_spcr_flow::kNone};
    m.StoreSetup(setup);
    host::AcpiSupport& acpi = m.AddAcpiSupport();
    EFI_HANDLE controller = device.Handle();
    const bool own_path = in.Bool();
    if (pi) {
      // The port as a PI Super I/O device, under its own path or any other, with the
      // logical-device protocol beside it or not.
      host::PiSuperIoDevice& pi_device = PiDeviceOf(m, port);
      pi_device.SetResources(pi_resources);
      uint8_t* path = m.Keep(own_path ? PickControllerPath(in) : host::SuperIoDevice::SerialPortPath(device.Uid()));
      std::vector<host::ProtocolPair> protocols = {{&gEfiDevicePathProtocolGuid, path},
                                                   {&gEfiSioProtocolGuid, pi_device.Protocol()}};
      if (both) protocols.push_back({&gSuperIoLogicalDeviceProtocolGuid, device.Protocol()});
      controller = m.AddHandle(protocols);
      if (controller == nullptr) return;
    } else if (own_path) {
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
    if (pi) {
      CheckPiPort(m, controller, both, pi_resources);
    } else {
      CheckWhereThePortIs(m, controller, own_path, ReadList(resources), acpi);
    }
  };
  // The rates the input programs are what is fuzzed, not their timing: a port set
  // to 50 baud drains as fast as one at 115200.
  fuzz::Run(scenario, fuzz::LineSpeed::kDrainsAtOnce);
  return 0;
}
