// Super I/O resource lists of any shape (descriptors of any tag and length, in any
// order, a failing or absent list) and ACPI and UART node bytes (the controller's
// ACPI node with any HID and UID, a remaining path with any UART node) through the
// serial driver's Supported and Start, with the terminal driver started on
// whatever port comes of it.
#include <cstdint>
#include <vector>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  auto scenario = [&](FuzzMachine& m) {
    const size_t port = in.U8() % fuzz::kPortCount;
    host::SuperIoDevice& device = *m.machine().Port(port).SuperIo();
    device.SetResources(PickResources(in));
    EFI_HANDLE controller = device.Handle();
    if (in.Bool()) {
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
  };
  // The rates the input programs are what is fuzzed, not their timing: a port set
  // to 50 baud drains as fast as one at 115200.
  fuzz::Run(scenario, fuzz::LineSpeed::kDrainsAtOnce);
  return 0;
}
