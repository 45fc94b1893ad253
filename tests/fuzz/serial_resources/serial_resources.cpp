// Super I/O resource lists of any shape (descriptors of any tag and length, in any
// order, a failing or absent list), published through the logical-device protocol
// or as a PI Super I/O device's descriptor list (small and large descriptors back to
// back, with or without an end tag, and with the logical-device protocol beside it
// or not), and ACPI and UART node bytes (the controller's ACPI node with any HID and
// UID, a remaining path with any UART node) through the serial driver's Supported
// and Start, with the terminal driver started on whatever port comes of it.
#include <cstdint>
#include <memory>
#include <vector>

#include "include/acpi/resource_descriptors.h"
#include "include/pi/sio.h"
#include "include/uefi/super_io.h"
#include "platform/hardware/pi_super_io.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  auto scenario = [&](FuzzMachine& m) {
    const uint8_t choice = in.U8();
    const size_t port = choice % fuzz::kPortCount;
    const bool pi = (choice / fuzz::kPortCount) % 2 == 1;
    host::SuperIoDevice& device = *m.machine().Port(port).SuperIo();
    EFI_HANDLE controller = device.Handle();
    if (pi) {
      // The port as a PI Super I/O device, under its own path or any other, with the
      // logical-device protocol beside it or not.
      host::PiSuperIoDevice& pi_device = PiDeviceOf(m, port);
      pi_device.SetResources(PickDescriptorList(in));
      const bool both = in.Bool();
      uint8_t* path = m.Keep(in.Bool() ? PickControllerPath(in) : host::SuperIoDevice::SerialPortPath(device.Uid()));
      std::vector<host::ProtocolPair> protocols = {{&gEfiDevicePathProtocolGuid, path},
                                                   {&gEfiSioProtocolGuid, pi_device.Protocol()}};
      if (both) protocols.push_back({&gSuperIoLogicalDeviceProtocolGuid, device.Protocol()});
      controller = m.AddHandle(protocols);
      if (controller == nullptr) return;
    } else {
      device.SetResources(PickResources(in));
      if (in.Bool()) {
        // The same device under a path of its own.
        uint8_t* path = m.Keep(PickControllerPath(in));
        controller = m.AddHandle({{&gEfiDevicePathProtocolGuid, path}, {&gSuperIoLogicalDeviceProtocolGuid, device.Protocol()}});
        if (controller == nullptr) return;
      }
    }
    EFI_DEVICE_PATH_PROTOCOL* remaining = nullptr;
    if (in.Bool()) remaining = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(m.Keep(PickRemainingPath(in)));
    m.bs()->ConnectController(controller, nullptr, remaining, TRUE);
    // A second connect finds the port started already, or starts it now.
    if (in.Bool()) m.bs()->ConnectController(controller, nullptr, nullptr, TRUE);
  };
  // The rates the input programs are what is fuzzed, not their timing: a port set
  // to 50 baud drains as fast as one at 115200.
  fuzz::Run(scenario, fuzz::LineSpeed::kDrainsAtOnce);
  return 0;
}
