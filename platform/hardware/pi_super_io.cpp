/*
 * Plays a serial port device that answers the SIO protocol from a resource list given to it. The
 * helpers in the resource namespace build single descriptors, and DescriptorList joins them into a
 * closed list. SetResources places such a list in a buffer, Install publishes the protocol, and
 * its member functions get back to the object through From. Both resource queries answer through
 * AnswerList; register access and changes to the resources are refused as unsupported.
 */
#include "platform/hardware/pi_super_io.h"

#include <algorithm>

#include "include/acpi/resource_descriptors.h"

namespace host {

namespace resource {

namespace {

// Writes the lowest byte first and drops bits beyond the field: 0x3F8 in two bytes becomes F8 03.
// The caller keeps offset + bytes within the item.
void PutLittleEndian(SmallResource& item, size_t offset, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) item[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Where each large I/O range form keeps its fields, and how wide they are.
struct AddressSpaceForm {
  uint8_t tag;
  size_t size;
  size_t min_offset;
  size_t max_offset;
  size_t length_offset;
  size_t field_bytes;
};

// Offsets and sizes come from the descriptor types themselves. The initializers are positional, so
// their order must follow the members of AddressSpaceForm; the width of AddrLen stands for the
// minimum and maximum fields too.
#define ADDRESS_SPACE_FORM(tag, Type)                                                                  \
  AddressSpaceForm {                                                                                   \
    tag, sizeof(Type), offsetof(Type, AddrRangeMin), offsetof(Type, AddrRangeMax), offsetof(Type, AddrLen), \
        sizeof(Type::AddrLen)                                                                          \
  }

constexpr AddressSpaceForm kAddressSpaceForms[] = {
    ADDRESS_SPACE_FORM(ACPI_WORD_ADDRESS_SPACE_DESCRIPTOR, EFI_ACPI_WORD_ADDRESS_SPACE_DESCRIPTOR),
    ADDRESS_SPACE_FORM(ACPI_DWORD_ADDRESS_SPACE_DESCRIPTOR, EFI_ACPI_DWORD_ADDRESS_SPACE_DESCRIPTOR),
    ADDRESS_SPACE_FORM(ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR),
    ADDRESS_SPACE_FORM(ACPI_EXTENDED_ADDRESS_SPACE_DESCRIPTOR, EFI_ACPI_EXTENDED_ADDRESS_SPACE_DESCRIPTOR),
};

#undef ADDRESS_SPACE_FORM

// A large descriptor starts with a tag byte and a two-byte length, and that length does not count
// these three bytes.
constexpr size_t kLargeHeaderBytes = 3;
// ACPI treats a zero checksum in the end tag as a good one, so no sum is computed.
constexpr uint8_t kEndTagChecksum = 0;

}  // namespace

// An empty input still gives a well-formed list, the two end tag bytes alone.
std::vector<uint8_t> DescriptorList(const std::vector<SmallResource>& descriptors) {
  std::vector<uint8_t> list;
  for (const SmallResource& descriptor : descriptors) list.insert(list.end(), descriptor.begin(), descriptor.end());
  list.push_back(ACPI_END_TAG_DESCRIPTOR);
  list.push_back(kEndTagChecksum);
  return list;
}

SmallResource IoAddressSpace(uint8_t form, uint64_t base, uint64_t length) {
  const auto* found = std::find_if(std::begin(kAddressSpaceForms), std::end(kAddressSpaceForms),
                                   [form](const AddressSpaceForm& f) { return f.tag == form; });
  // An unknown form gives an empty item, which adds nothing to a DescriptorList.
  if (found == std::end(kAddressSpaceForms)) return {};
  SmallResource item(found->size, 0);
  item[0] = form;
  PutLittleEndian(item, 1, found->size - kLargeHeaderBytes, sizeof(uint16_t));
  // The resource type sits at the same offset in all four forms, so the QWORD layout serves for
  // each.
  item[offsetof(EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, ResType)] = ACPI_ADDRESS_SPACE_TYPE_IO;
  PutLittleEndian(item, found->min_offset, base, found->field_bytes);
  // The maximum is inclusive: base 0x3F8 with length 8 ends at 0x3FF.
  PutLittleEndian(item, found->max_offset, base + length - 1, found->field_bytes);
  PutLittleEndian(item, found->length_offset, length, found->field_bytes);
  return item;
}

SmallResource ExtendedInterrupt(uint32_t number) {
  constexpr uint8_t kConsumerEdgeHigh = 0x03;
  SmallResource item(sizeof(EFI_ACPI_EXTENDED_INTERRUPT_DESCRIPTOR), 0);
  item[0] = ACPI_EXTENDED_INTERRUPT_DESCRIPTOR;
  PutLittleEndian(item, 1, item.size() - kLargeHeaderBytes, sizeof(uint16_t));
  item[offsetof(EFI_ACPI_EXTENDED_INTERRUPT_DESCRIPTOR, InterruptVectorFlags)] = kConsumerEdgeHigh;
  item[offsetof(EFI_ACPI_EXTENDED_INTERRUPT_DESCRIPTOR, InterruptTableLength)] = 1;
  PutLittleEndian(item, offsetof(EFI_ACPI_EXTENDED_INTERRUPT_DESCRIPTOR, InterruptNumber), number, sizeof(uint32_t));
  return item;
}

}  // namespace resource

PiSuperIoDevice::PiSuperIoDevice(EFI_BOOT_SERVICES* bs, uint32_t uid, PiSuperIoResources resources)
    : bs_(bs), path_(SuperIoDevice::SerialPortPath(uid)) {
  SetResources(std::move(resources));
  interface_.protocol = {RegisterAccess, GetResources, SetResourcesMember, PossibleResources, Modify};
  // The protocol members reach the object through this pointer, so it must not move while the
  // interface is in use.
  interface_.owner = this;
}

void PiSuperIoDevice::SetResources(PiSuperIoResources resources) {
  // The list lives in the buffer the protocol hands out, zero-filled behind it.
  buffer_ = std::move(resources.list);
  // A list longer than the minimum size is kept whole. Replacing the buffer can leave a pointer
  // from an earlier AnswerList stale.
  buffer_.resize(std::max(kListBufferBytes, buffer_.size()), 0);
  // The list has already been moved out, so AnswerList takes only the status and the null_list
  // choice from here.
  resources_ = std::move(resources);
}

EFI_STATUS PiSuperIoDevice::Install(EFI_HANDLE onto) {
  // Uninstall needs this later, because it must name the same interfaces that were installed.
  own_handle_ = onto == nullptr;
  handle_ = onto;
  // On a handle supplied by the caller only the SIO protocol is added, and path_ is not published.
  if (!own_handle_) return bs_->InstallMultipleProtocolInterfaces(&handle_, &gEfiSioProtocolGuid, &interface_.protocol, nullptr);
  return bs_->InstallMultipleProtocolInterfaces(&handle_, &gEfiDevicePathProtocolGuid, path_.data(), &gEfiSioProtocolGuid,
                                                &interface_.protocol, nullptr);
}

EFI_STATUS PiSuperIoDevice::Uninstall() {
  if (!handle_) return EFI_SUCCESS;
  const EFI_STATUS status =
      own_handle_ ? bs_->UninstallMultipleProtocolInterfaces(handle_, &gEfiDevicePathProtocolGuid, path_.data(),
                                                             &gEfiSioProtocolGuid, &interface_.protocol, nullptr)
                  : bs_->UninstallMultipleProtocolInterfaces(handle_, &gEfiSioProtocolGuid, &interface_.protocol, nullptr);
  // After a failure the handle is kept, so Uninstall can be called again; after success a further
  // call returns at once.
  if (!EFI_ERROR(status)) handle_ = nullptr;
  return status;
}

PiSuperIoDevice& PiSuperIoDevice::From(const EFI_SIO_PROTOCOL* This) {
  // The cast relies on the protocol being the first member of Interface.
  return *reinterpret_cast<const Interface*>(This)->owner;
}

// The chip's configuration registers are not modelled.
EFI_STATUS EFIAPI PiSuperIoDevice::RegisterAccess(const EFI_SIO_PROTOCOL*, BOOLEAN, BOOLEAN, UINT8, UINT8*) {
  return EFI_UNSUPPORTED;
}

// A configured error wins over null_list and leaves the caller's pointer untouched; null_list
// alone gives success with a null list.
EFI_STATUS PiSuperIoDevice::AnswerList(ACPI_RESOURCE_HEADER_PTR* list) {
  if (!list) return EFI_INVALID_PARAMETER;
  if (EFI_ERROR(resources_.status)) return resources_.status;
  list->Byte = resources_.null_list ? nullptr : buffer_.data();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PiSuperIoDevice::GetResources(const EFI_SIO_PROTOCOL* This, ACPI_RESOURCE_HEADER_PTR* ResourceList) {
  PiSuperIoDevice& self = From(This);
  // Counts failed queries too, but PossibleResources is not counted.
  ++self.get_calls_;
  return self.AnswerList(ResourceList);
}

// The platform does not move its serial ports.
EFI_STATUS EFIAPI PiSuperIoDevice::SetResourcesMember(const EFI_SIO_PROTOCOL*, ACPI_RESOURCE_HEADER_PTR) {
  return EFI_UNSUPPORTED;
}

// The current resources are the only ones the port can have.
EFI_STATUS EFIAPI PiSuperIoDevice::PossibleResources(const EFI_SIO_PROTOCOL* This,
                                                     ACPI_RESOURCE_HEADER_PTR* ResourceCollection) {
  return From(This).AnswerList(ResourceCollection);
}

EFI_STATUS EFIAPI PiSuperIoDevice::Modify(const EFI_SIO_PROTOCOL*, const EFI_SIO_REGISTER_MODIFY*, UINTN) {
  return EFI_UNSUPPORTED;
}

}  // namespace host
