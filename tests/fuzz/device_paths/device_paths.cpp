// Malformed device paths: through the device-path routines the bindings use (size,
// copy, append, last node, parent), each path in a pool block of exactly its size
// so that a walk past its end is caught; and as the path of a controller offered to
// the serial driver (with a Super I/O device's protocol) or to the terminal driver
// (with a serial port's protocol), with any remaining path, through their Supported
// and Start.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/device_path_util.h"
#include "include/uefi/super_io.h"
#include "tests/fuzz/harness/fuzz_machine.h"
#include "tests/fuzz/harness/fuzz_paths.h"

namespace {

using fuzz::FuzzInput;
using fuzz::FuzzMachine;

constexpr size_t kMaxNodes = 8;

// A copy of the bytes in a pool block of exactly their size; freed by the caller.
EFI_DEVICE_PATH_PROTOCOL* InPool(FuzzMachine& m, const std::vector<uint8_t>& bytes) {
  VOID* block = nullptr;
  if (EFI_ERROR(m.bs()->AllocatePool(EfiBootServicesData, bytes.size(), &block))) return nullptr;
  std::memcpy(block, bytes.data(), bytes.size());
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(block);
}

void FreeResult(FuzzMachine& m, EFI_DEVICE_PATH_PROTOCOL* path) {
  if (path != nullptr) m.bs()->FreePool(path);
}

void Routines(FuzzMachine& m, FuzzInput& in) {
  EFI_DEVICE_PATH_PROTOCOL* path = InPool(m, fuzz::PickDevicePath(in, kMaxNodes));
  std::vector<uint8_t> node_bytes;
  fuzz::AppendPickedNode(in, node_bytes);
  EFI_DEVICE_PATH_PROTOCOL* node = InPool(m, node_bytes);

  DevicePathSize(path);
  FreeResult(m, DuplicateDevicePath(path));
  LastDevicePathNode(path);
  LastDevicePathNode(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path));
  FreeResult(m, ParentDevicePath(path));
  // Climbing to the root as the bindings do: each parent is a new path.
  EFI_DEVICE_PATH_PROTOCOL* climb = DuplicateDevicePath(path);
  for (size_t i = 0; climb != nullptr && i <= kMaxNodes; ++i) {
    EFI_DEVICE_PATH_PROTOCOL* parent = ParentDevicePath(climb);
    FreeResult(m, climb);
    climb = parent;
  }
  FreeResult(m, climb);
  FreeResult(m, AppendDevicePathNode(path, node));
  FreeResult(m, AppendDevicePathNode(nullptr, node));
  FreeResult(m, AppendDevicePathNode(path, nullptr));
  FreeResult(m, node);
  FreeResult(m, path);
}

// A controller with the path and the protocol a driver looks for, offered to every
// driver (or connected recursively, so a serial child meets the terminal driver).
void Offer(FuzzMachine& m, FuzzInput& in, const EFI_GUID& protocol, VOID* interface) {
  uint8_t* path = m.Keep(fuzz::PickDevicePath(in, kMaxNodes));
  EFI_HANDLE controller = m.AddHandle({{&gEfiDevicePathProtocolGuid, path}, {&protocol, interface}});
  if (controller == nullptr) return;
  EFI_DEVICE_PATH_PROTOCOL* remaining = nullptr;
  if (in.Bool()) remaining = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(m.Keep(fuzz::PickDevicePath(in, 2)));
  m.bs()->ConnectController(controller, nullptr, remaining, in.Bool());
}

void Drivers(FuzzMachine& m, FuzzInput& in) {
  switch (in.U8() % 3) {
    case 0:
      Offer(m, in, gSuperIoLogicalDeviceProtocolGuid, m.machine().Port(in.U8() % fuzz::kPortCount).SuperIo()->Protocol());
      break;
    case 1: {
      // The serial driver's own port under a path of someone else's making.
      const size_t port = in.U8() % fuzz::kPortCount;
      m.ConnectSerialOnly(port);
      EFI_HANDLE child = m.SerialChild(port);
      if (child == nullptr) return;
      Offer(m, in, gEfiSerialIoProtocolGuid, m.platform().InterfaceOn(child, gEfiSerialIoProtocolGuid));
      break;
    }
    default:
      Offer(m, in, gEfiSerialIoProtocolGuid, m.AddDebuggerPort().Protocol());
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  fuzz::Run([&](FuzzMachine& m) {
    if (in.Bool()) {
      Routines(m, in);
    } else {
      Drivers(m, in);
    }
  });
  return 0;
}
