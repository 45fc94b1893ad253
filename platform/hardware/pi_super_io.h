// Devices of a Super I/O chip as a Super I/O driver built to the PI specification
// publishes them: one handle per serial port with the same device path as the
// logical-device model (PciRoot/Pci(1F,0)/ACPI(PNP0501, UID)) and EFI_SIO_PROTOCOL,
// whose GetResources answers with the port's ACPI resource descriptors back to back,
// ended by an end tag. What it answers can be set per port: any bytes at all, a
// failure, or no list. The protocol can also join a handle of the logical-device
// model, for a chip whose driver publishes both.
#pragma once

#include <cstdint>
#include <vector>

#include "include/pi/sio.h"
#include "include/uefi/boot_services.h"
#include "platform/hardware/super_io.h"

namespace host {

namespace resource {
// The descriptors one after another, then an end tag (checksum 0).
std::vector<uint8_t> DescriptorList(const std::vector<SmallResource>& descriptors);
// A large I/O address-space descriptor (ACPI_WORD_, _DWORD_, _QWORD_ or
// _EXTENDED_ADDRESS_SPACE_DESCRIPTOR) for the ports base to base + length - 1.
SmallResource IoAddressSpace(uint8_t form, uint64_t base, uint64_t length);
// An extended interrupt descriptor naming one interrupt.
SmallResource ExtendedInterrupt(uint32_t number);
}  // namespace resource

// What GetResources answers.
struct PiSuperIoResources {
  std::vector<uint8_t> list{};       // handed over as it is: no end tag is added
  EFI_STATUS status = EFI_SUCCESS;  // an error is returned as it is, with no list
  bool null_list = false;           // success, but a null list
};

class PiSuperIoDevice {
 public:
  // The list lies at the start of a buffer this long, zero behind it: a driver that
  // reads past the list's end finds what pool memory would hold, not a fault.
  static constexpr size_t kListBufferBytes = 4096;

  PiSuperIoDevice(EFI_BOOT_SERVICES* bs, uint32_t uid, PiSuperIoResources resources);
  PiSuperIoDevice(const PiSuperIoDevice&) = delete;
  PiSuperIoDevice& operator=(const PiSuperIoDevice&) = delete;

  // A handle of its own with the device path, or the protocol alone added to an
  // existing handle (one with the same device's path).
  EFI_STATUS Install(EFI_HANDLE onto = nullptr);
  EFI_STATUS Uninstall();
  EFI_HANDLE Handle() const { return handle_; }
  EFI_SIO_PROTOCOL* Protocol() { return &interface_.protocol; }
  const EFI_DEVICE_PATH_PROTOCOL* DevicePath() const {
    return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path_.data());
  }

  void SetResources(PiSuperIoResources resources);
  size_t GetResourcesCalls() const { return get_calls_; }

 private:
  struct Interface {
    EFI_SIO_PROTOCOL protocol;  // first: the interface pointer is the record
    PiSuperIoDevice* owner;
  };
  static PiSuperIoDevice& From(const EFI_SIO_PROTOCOL* This);
  EFI_STATUS AnswerList(ACPI_RESOURCE_HEADER_PTR* list);
  static EFI_STATUS EFIAPI RegisterAccess(const EFI_SIO_PROTOCOL* This, BOOLEAN Write, BOOLEAN ExitCfgMode,
                                          UINT8 Register, UINT8* Value);
  static EFI_STATUS EFIAPI GetResources(const EFI_SIO_PROTOCOL* This, ACPI_RESOURCE_HEADER_PTR* ResourceList);
  static EFI_STATUS EFIAPI SetResourcesMember(const EFI_SIO_PROTOCOL* This, ACPI_RESOURCE_HEADER_PTR ResourceList);
  static EFI_STATUS EFIAPI PossibleResources(const EFI_SIO_PROTOCOL* This,
                                             ACPI_RESOURCE_HEADER_PTR* ResourceCollection);
  static EFI_STATUS EFIAPI Modify(const EFI_SIO_PROTOCOL* This, const EFI_SIO_REGISTER_MODIFY* Command,
                                  UINTN NumberOfCommands);

  EFI_BOOT_SERVICES* bs_;
  std::vector<uint8_t> path_;
  PiSuperIoResources resources_;  // what to answer; its list moved into buffer_
  std::vector<uint8_t> buffer_;
  Interface interface_;
  EFI_HANDLE handle_ = nullptr;
  bool own_handle_ = false;
  size_t get_calls_ = 0;
};

}  // namespace host
