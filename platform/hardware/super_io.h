// Logical devices of the platform's Super I/O chip as its driver publishes them: one
// handle per serial port with the device path PciRoot/Pci(1F,0)/ACPI(PNP0501, UID)
// and SUPER_IO_LOGICAL_DEVICE_PROTOCOL, whose GetCurrentResources answers with the
// ACPI small descriptors the port decodes. What it answers can be set per port: any
// descriptors in any order, a failure, or no list at all.
#pragma once

#include <cstdint>
#include <vector>

#include "include/uefi/boot_services.h"
#include "include/uefi/device_path.h"
#include "include/uefi/super_io.h"

namespace host {

// One ACPI small resource descriptor, byte for byte.
using SmallResource = std::vector<uint8_t>;

namespace resource {
// I/O port descriptor with 16-bit decode, minimum and maximum base both at base.
SmallResource IoPort(uint16_t base, uint8_t length = 8);
SmallResource FixedIo(uint16_t base, uint8_t length = 8);
// Bit n of mask set: IRQ n.
SmallResource Irq(uint16_t mask);
SmallResource Dma(uint8_t channel_mask);
// The pair a Super I/O serial port usually reports.
std::vector<SmallResource> SerialPort(uint16_t io, uint8_t irq);
}  // namespace resource

// Which protocol the Super I/O driver publishes a device with: the logical-device
// protocol, the PI specification's EFI_SIO_PROTOCOL (platform/hardware/pi_super_io.h),
// or both on the one handle.
enum class SuperIoProtocols { Logical, Pi, Both };

// What GetCurrentResources answers.
struct SuperIoResources {
  std::vector<SmallResource> items{};
  EFI_STATUS status = EFI_SUCCESS;  // an error is returned as it is, with no list
  bool null_list = false;           // success, but no list
};

class SuperIoDevice {
 public:
  // Where the Super I/O chip sits: behind the LPC bridge at Pci(1F,0).
  static constexpr uint8_t kLpcDevice = 0x1F;
  static constexpr uint8_t kLpcFunction = 0;
  static constexpr uint32_t kSerialHid = EISA_PNP_ID(0x0501);
  // The path of the serial port with this UID, end node included.
  static std::vector<uint8_t> SerialPortPath(uint32_t uid);

  SuperIoDevice(EFI_BOOT_SERVICES* bs, uint32_t uid, SuperIoResources resources);
  SuperIoDevice(const SuperIoDevice&) = delete;
  SuperIoDevice& operator=(const SuperIoDevice&) = delete;

  EFI_STATUS Install();
  EFI_STATUS Uninstall();
  EFI_HANDLE Handle() const { return handle_; }
  SUPER_IO_LOGICAL_DEVICE_PROTOCOL* Protocol() { return &interface_.protocol; }
  const EFI_DEVICE_PATH_PROTOCOL* DevicePath() const {
    return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path_.data());
  }
  uint32_t Uid() const { return uid_; }

  void SetResources(SuperIoResources resources);
  size_t GetCurrentResourcesCalls() const { return get_calls_; }

 private:
  struct Interface {
    SUPER_IO_LOGICAL_DEVICE_PROTOCOL protocol;  // first: the interface pointer is the record
    SuperIoDevice* owner;
  };
  static EFI_STATUS EFIAPI SetResourcesMember(SUPER_IO_LOGICAL_DEVICE_PROTOCOL* This,
                                              RESOURCE_LIST* Resources);
  static EFI_STATUS EFIAPI GetCurrentResources(SUPER_IO_LOGICAL_DEVICE_PROTOCOL* This,
                                               BOOLEAN Set, RESOURCE_LIST** Resources);

  EFI_BOOT_SERVICES* bs_;
  uint32_t uid_;
  std::vector<uint8_t> path_;
  SuperIoResources resources_;
  std::vector<VOID*> item_pointers_;
  RESOURCE_LIST list_{};
  Interface interface_;
  EFI_HANDLE handle_ = nullptr;
  size_t get_calls_ = 0;
};

}  // namespace host
