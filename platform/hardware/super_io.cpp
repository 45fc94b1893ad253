/*
 * Builds ACPI small resource descriptors byte by byte and publishes a Super I/O serial port
 * through UEFI protocol interfaces. A SuperIoDevice owns the device path, the descriptors and the
 * list pointing at them; Install registers pointers to its own members, so the object must stay
 * alive and in place until Uninstall succeeds. GetCurrentResources gets back from the protocol
 * pointer to the object and answers with what SetResources last stored.
 */
#include "platform/hardware/super_io.h"

#include "include/acpi/resource_descriptors.h"
#include "platform/hardware/pci_serial.h"

namespace host {

namespace resource {

namespace {
constexpr uint8_t kDma8BitCompatible = 0x00;
constexpr uint8_t kIoDecode16 = 0x01;
constexpr uint8_t kIoAlignment = 1;
constexpr uint8_t kDmaTag = AcpiSmallItemTag(ACPI_SMALL_DMA_DESCRIPTOR_NAME, 2);
}  // namespace

// Addresses are stored low byte first, and equal minimum and maximum leave one possible base. For
// base 0x3F8 and length 8, the bytes after the tag are 01 F8 03 F8 03 01 08.
SmallResource IoPort(uint16_t base, uint8_t length) {
  const auto lo = static_cast<uint8_t>(base);
  const auto hi = static_cast<uint8_t>(base >> 8);
  return {ACPI_IO_PORT_DESCRIPTOR, kIoDecode16, lo, hi, lo, hi, kIoAlignment, length};
}

SmallResource FixedIo(uint16_t base, uint8_t length) {
  return {ACPI_FIXED_LOCATION_IO_PORT_DESCRIPTOR, static_cast<uint8_t>(base),
          static_cast<uint8_t>(base >> 8), length};
}

SmallResource Irq(uint16_t mask) {
  return {ACPI_IRQ_NOFLAG_DESCRIPTOR, static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8)};
}

SmallResource Dma(uint8_t channel_mask) { return {kDmaTag, channel_mask, kDma8BitCompatible}; }

std::vector<SmallResource> SerialPort(uint16_t io, uint8_t irq) {
  // The IRQ number becomes a bit: 4 gives mask 0x0010. It must be 0 to 15 to fit the 16-bit mask.
  return {IoPort(io), Irq(static_cast<uint16_t>(1u << irq))};
}

}  // namespace resource

std::vector<uint8_t> SuperIoDevice::SerialPortPath(uint32_t uid) {
  const PciAddress lpc{kLpcDevice, kLpcFunction};
  std::vector<uint8_t> path = device_path::UnderPciRoot({&lpc, 1});
  device_path::AppendAcpi(path, kSerialHid, uid);
  device_path::AppendEnd(path);
  return path;
}

SuperIoDevice::SuperIoDevice(EFI_BOOT_SERVICES* bs, uint32_t uid, SuperIoResources resources)
    : bs_(bs), uid_(uid), path_(SerialPortPath(uid)) {
  SetResources(std::move(resources));
  interface_.protocol.SetResources = SetResourcesMember;
  interface_.protocol.GetCurrentResources = GetCurrentResources;
  interface_.owner = this;
}

void SuperIoDevice::SetResources(SuperIoResources resources) {
  resources_ = std::move(resources);
  item_pointers_.clear();
  // Taken only after the move, since the pointers must refer to the descriptors' final storage.
  // Callers receive list_ itself, so a later SetResources changes the list they hold.
  for (SmallResource& item : resources_.items) item_pointers_.push_back(item.data());
  list_.Count = item_pointers_.size();
  list_.ItemCount = item_pointers_.size();
  list_.Items = item_pointers_.data();
}

EFI_STATUS SuperIoDevice::Install() {
  return bs_->InstallMultipleProtocolInterfaces(&handle_, &gEfiDevicePathProtocolGuid, path_.data(),
                                                &gSuperIoLogicalDeviceProtocolGuid,
                                                &interface_.protocol, nullptr);
}

EFI_STATUS SuperIoDevice::Uninstall() {
  if (!handle_) return EFI_SUCCESS;
  const EFI_STATUS status = bs_->UninstallMultipleProtocolInterfaces(
      handle_, &gEfiDevicePathProtocolGuid, path_.data(), &gSuperIoLogicalDeviceProtocolGuid,
      &interface_.protocol, nullptr);
  // Cleared only on success: a failed removal can be retried, and a later Install starts from a
  // null handle, which makes the firmware create a new one.
  if (!EFI_ERROR(status)) handle_ = nullptr;
  return status;
}

// The platform does not move its serial ports.
EFI_STATUS EFIAPI SuperIoDevice::SetResourcesMember(SUPER_IO_LOGICAL_DEVICE_PROTOCOL*,
                                                    RESOURCE_LIST*) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SuperIoDevice::GetCurrentResources(SUPER_IO_LOGICAL_DEVICE_PROTOCOL* This,
                                                     BOOLEAN, RESOURCE_LIST** Resources) {
  // The cast holds because protocol is the first member of Interface.
  SuperIoDevice& self = *reinterpret_cast<Interface*>(This)->owner;
  ++self.get_calls_;
  if (!Resources) return EFI_INVALID_PARAMETER;
  if (EFI_ERROR(self.resources_.status)) return self.resources_.status;
  *Resources = self.resources_.null_list ? nullptr : &self.list_;
  return EFI_SUCCESS;
}

}  // namespace host
