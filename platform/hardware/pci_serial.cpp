/*
 * Presents one PCI function to firmware as a device path and a PCI I/O protocol. The constructor
 * fills the configuration bytes, maps a window on the device bus for each BAR with a range, and
 * sets up the protocol table; Install then publishes it. A BAR access goes from the protocol
 * through BarAccess to the bus, which calls the BarWindow, and that passes it to the device only
 * while decoding is on. The attributes and the command register describe the same decoding state,
 * so a change to either updates the other. Uninstall must come before destruction, which only
 * unmaps the windows.
 */
#include "platform/hardware/pci_serial.h"

#include <algorithm>
#include <cstring>

#include "include/acpi/resource_descriptors.h"

namespace host {

namespace device_path {

namespace {
// The length counts the header as well and is stored low byte first: a PCI node is 4 + 2 = 6
// bytes, written as 06 00.
void AppendHeader(std::vector<uint8_t>& path, uint8_t type, uint8_t sub_type, uint16_t length) {
  path.push_back(type);
  path.push_back(sub_type);
  path.push_back(static_cast<uint8_t>(length));
  path.push_back(static_cast<uint8_t>(length >> 8));
}
void AppendU32(std::vector<uint8_t>& path, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) path.push_back(static_cast<uint8_t>(value >> shift));
}
constexpr uint32_t kPciRootHid = EISA_PNP_ID(0x0A03);
}  // namespace

void AppendAcpi(std::vector<uint8_t>& path, uint32_t hid, uint32_t uid) {
  AppendHeader(path, ACPI_DEVICE_PATH, ACPI_DP, sizeof(ACPI_HID_DEVICE_PATH));
  AppendU32(path, hid);
  AppendU32(path, uid);
}

// The function number comes before the device number, as the PCI node lays them out.
void AppendPci(std::vector<uint8_t>& path, PciAddress at) {
  AppendHeader(path, HARDWARE_DEVICE_PATH, HW_PCI_DP, sizeof(PCI_DEVICE_PATH));
  path.push_back(at.function);
  path.push_back(at.device);
}

void AppendEnd(std::vector<uint8_t>& path) {
  AppendHeader(path, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, END_DEVICE_PATH_LENGTH);
}

// The path has no end node yet, so more nodes can follow; the PciFunction constructor adds the
// end. The chain runs from the root downwards, with bridges before the function behind them.
std::vector<uint8_t> UnderPciRoot(std::span<const PciAddress> chain) {
  std::vector<uint8_t> path;
  AppendAcpi(path, kPciRootHid, 0);
  for (const PciAddress& at : chain) AppendPci(path, at);
  return path;
}

}  // namespace device_path

namespace {

// Configuration-space layout (type 0 and type 1 headers).
constexpr size_t kVendorIdOffset = 0x00;
constexpr size_t kDeviceIdOffset = 0x02;
constexpr size_t kCommandOffset = 0x04;
constexpr size_t kRevisionOffset = 0x08;
constexpr size_t kProgIfOffset = 0x09;
constexpr size_t kSubClassOffset = 0x0A;
constexpr size_t kBaseClassOffset = 0x0B;
constexpr size_t kHeaderTypeOffset = 0x0E;
constexpr size_t kBarOffset = 0x10;
constexpr size_t kBarSize = 4;
constexpr size_t kMaxBars = 6;
constexpr size_t kPrimaryBusOffset = 0x18;
constexpr size_t kSecondaryBusOffset = 0x19;
constexpr size_t kSubordinateBusOffset = 0x1A;
constexpr uint8_t kBarIoSpace = 0x01;
constexpr uint8_t kHeaderTypeBridge = 0x01;
constexpr uint8_t kClassBridge = 0x06;
constexpr uint8_t kSubClassPciBridge = 0x04;

// Configuration bytes software may change; the rest read back as the device set them.
constexpr std::array<size_t, 5> kWritableConfig = {0x04, 0x05, 0x0C, 0x0D, 0x3C};

// Command-register bits behind the three decode attributes.
struct CommandBit {
  // The pairs are used in both directions: SetAttributes turns attributes into command bits, and
  // ConfigAccess turns command bits into attributes.
  uint64_t attribute;
  uint8_t bit;
};
constexpr std::array<CommandBit, 3> kCommandBits = {{
    {EFI_PCI_IO_ATTRIBUTE_IO, 0x01},
    {EFI_PCI_IO_ATTRIBUTE_MEMORY, 0x02},
    {EFI_PCI_IO_ATTRIBUTE_BUS_MASTER, 0x04},
}};
constexpr uint64_t kCommandAttributes =
    EFI_PCI_IO_ATTRIBUTE_IO | EFI_PCI_IO_ATTRIBUTE_MEMORY | EFI_PCI_IO_ATTRIBUTE_BUS_MASTER;
// The dual address cycle attribute is supported but has no command bit here, so it exists only in
// attributes_.
constexpr uint64_t kSupportedAttributes = kCommandAttributes | EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE;
constexpr uint64_t kMemBarSupports = EFI_PCI_IO_ATTRIBUTE_MEMORY_WRITE_COMBINE |
                                     EFI_PCI_IO_ATTRIBUTE_MEMORY_CACHED |
                                     EFI_PCI_IO_ATTRIBUTE_MEMORY_DISABLE;
constexpr uint64_t kMemGranularity = 32;

constexpr uint8_t kFloatingBus = 0xFF;

// Members a serial controller's driver has no use for: polling, copies, DMA and BAR
// attribute changes are not offered.
EFI_STATUS EFIAPI NoPoll(EFI_PCI_IO_PROTOCOL*, EFI_PCI_IO_PROTOCOL_WIDTH, UINT8, UINT64, UINT64,
                         UINT64, UINT64, UINT64*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NoCopy(EFI_PCI_IO_PROTOCOL*, EFI_PCI_IO_PROTOCOL_WIDTH, UINT8, UINT64, UINT8,
                         UINT64, UINTN) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NoMap(EFI_PCI_IO_PROTOCOL*, EFI_PCI_IO_PROTOCOL_OPERATION, VOID*, UINTN*,
                        EFI_PHYSICAL_ADDRESS*, VOID**) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NoUnmap(EFI_PCI_IO_PROTOCOL*, VOID*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI NoAllocate(EFI_PCI_IO_PROTOCOL*, EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE, UINTN,
                             VOID**, UINT64) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NoFree(EFI_PCI_IO_PROTOCOL*, UINTN, VOID*) { return EFI_UNSUPPORTED; }
// Nothing is posted, so there is nothing to flush.
EFI_STATUS EFIAPI Flush(EFI_PCI_IO_PROTOCOL*) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI NoSetBarAttributes(EFI_PCI_IO_PROTOCOL*, UINT64, UINT8, UINT64*, UINT64*) {
  return EFI_UNSUPPORTED;
}

// How a width walks the target and the buffer: plain widths step both, FIFO widths
// keep the target address, fill widths keep the buffer position.
struct WidthShape {
  size_t unit;
  bool step_target;
  bool step_buffer;
};
// The low two bits of a width give the unit and the rest its group. Width 6 has a unit of 1 << 2 =
// 4 bytes in group 1, the FIFO widths; width 9 has a unit of 2 in group 2, the fill widths. The
// caller must have checked that the width is below the maximum.
WidthShape ShapeOf(EFI_PCI_IO_PROTOCOL_WIDTH width) {
  const size_t unit = size_t{1} << (width & 3);
  const unsigned group = width / 4;
  return {unit, group != 1, group != 2};
}

// Gives the bytes touched at the target, not in the buffer: sixteen one-byte FIFO accesses span 1
// byte, sixteen plain ones span 16.
uint64_t Span(const WidthShape& shape, UINTN count) {
  return shape.step_target ? shape.unit * count : shape.unit;
}

// Writes the low bytes of value, lowest first. The offset is not checked, so the caller must keep
// the field within the configuration space.
void PutLe(std::array<uint8_t, PciFunction::kConfigSize>& config, size_t offset, uint64_t value,
           size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) config[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

PciIdentity BridgeIdentity(uint8_t bus, PciAddress address) {
  PciIdentity identity;
  identity.bus = bus;
  identity.address = address;
  identity.device_id = 0x000E;
  identity.base_class = kClassBridge;
  identity.sub_class = kSubClassPciBridge;
  identity.prog_if = 0;
  identity.header_type = kHeaderTypeBridge;
  return identity;
}

// The boot services, the bus, the device and the upstream bridges are held without being owned, so
// they must outlive this object. The path is taken over without an end node.
PciFunction::PciFunction(EFI_BOOT_SERVICES* bs, DeviceBus& bus, const PciIdentity& identity,
                         std::vector<uint8_t> path, std::vector<PciBar> bars, BusDevice* device,
                         uint8_t device_bar, std::vector<const PciFunction*> upstream)
    : bs_(bs), bus_(bus), identity_(identity), path_(std::move(path)), upstream_(std::move(upstream)) {
  // Ends the path before Install hands out its address; nothing may be appended after that.
  device_path::AppendEnd(path_);

  PutLe(config_, kVendorIdOffset, identity.vendor_id, 2);
  PutLe(config_, kDeviceIdOffset, identity.device_id, 2);
  config_[kRevisionOffset] = 1;
  config_[kProgIfOffset] = identity.prog_if;
  config_[kSubClassOffset] = identity.sub_class;
  config_[kBaseClassOffset] = identity.base_class;
  config_[kHeaderTypeOffset] = identity.header_type;
  // The bridge claims exactly one bus behind it: on bus 0, both the secondary and the subordinate
  // number are 1.
  if (identity.header_type == kHeaderTypeBridge) {
    config_[kPrimaryBusOffset] = identity.bus;
    config_[kSecondaryBusOffset] = static_cast<uint8_t>(identity.bus + 1);
    config_[kSubordinateBusOffset] = static_cast<uint8_t>(identity.bus + 1);
  }

  for (const PciBar& described : bars) {
    Bar bar{};
    if (const auto* io = std::get_if<IoBar>(&described)) {
      bar = {io->index, true, AddressSpace::Io, io->base, kIoBarLength};
    } else if (const auto* mem = std::get_if<MemBar>(&described)) {
      bar = {mem->index, true, AddressSpace::Memory, mem->base, kMemBarLength};
    } else {
      bar = {std::get<EmptyBar>(described).index, false, AddressSpace::Memory, 0, 0};
    }
    bars_.push_back(bar);
    if (!bar.has_range) continue;
    // A higher index has no register in the header and would write past the six BARs, but its
    // range is still mapped and reachable through the protocol.
    if (bar.index < kMaxBars) {
      // The low bit marks a port BAR, so a port base of 0x3F8 reads back as 0x3F9, while a memory
      // base is stored as it is.
      const uint64_t value = bar.space == AddressSpace::Io ? (bar.base | kBarIoSpace) : bar.base;
      PutLe(config_, kBarOffset + kBarSize * bar.index, value, kBarSize);
    }
    // The bus keeps the window's address, so windows are allocated one by one and do not move when
    // the vector grows. A BAR other than device_bar gets no device and reads as 0xFF.
    windows_.push_back(std::make_unique<BarWindow>(*this, bar.space,
                                                   bar.index == device_bar ? device : nullptr));
    bus_.Map(bar.space, bar.base, bar.length, windows_.back().get());
  }

  interface_.owner = this;
  EFI_PCI_IO_PROTOCOL& p = interface_.protocol;
  // Clears the protocol alone, so the owner set above survives. Members not assigned below stay
  // zero or null.
  std::memset(&p, 0, sizeof p);
  p.PollMem = NoPoll;
  p.PollIo = NoPoll;
  p.CopyMem = NoCopy;
  p.Map = NoMap;
  p.Unmap = NoUnmap;
  p.AllocateBuffer = NoAllocate;
  p.FreeBuffer = NoFree;
  p.Flush = Flush;
  p.SetBarAttributes = NoSetBarAttributes;
  p.Mem = {MemRead, MemWrite};
  p.Io = {IoRead, IoWrite};
  p.Pci = {PciRead, PciWrite};
  p.GetLocation = GetLocation;
  p.Attributes = Attributes;
  p.GetBarAttributes = GetBarAttributes;
}

PciFunction::~PciFunction() {
  // The bus holds plain pointers to the windows, so they are unmapped before the vector frees
  // them.
  for (const auto& window : windows_) bus_.Unmap(window.get());
}

EFI_STATUS PciFunction::Install() {
  // Registers pointers to the path and the protocol inside this object, which must therefore stay
  // in place until Uninstall succeeds.
  return bs_->InstallMultipleProtocolInterfaces(&handle_, &gEfiDevicePathProtocolGuid, path_.data(),
                                                &gEfiPciIoProtocolGuid, &interface_.protocol,
                                                nullptr);
}

EFI_STATUS PciFunction::Uninstall() {
  if (!handle_) return EFI_SUCCESS;
  const EFI_STATUS status = bs_->UninstallMultipleProtocolInterfaces(
      handle_, &gEfiDevicePathProtocolGuid, path_.data(), &gEfiPciIoProtocolGuid,
      &interface_.protocol, nullptr);
  // After a refused uninstall the handle is kept, so that the call can be repeated.
  if (!EFI_ERROR(status)) handle_ = nullptr;
  return status;
}

// An access gets through only if this function and each upstream bridge decode the space. One
// bridge with memory decoding off hides the memory BARs of what lies behind it.
bool PciFunction::Decodes(AddressSpace space) const {
  const uint64_t needed =
      space == AddressSpace::Io ? EFI_PCI_IO_ATTRIBUTE_IO : EFI_PCI_IO_ATTRIBUTE_MEMORY;
  if (!(attributes_ & needed)) return false;
  for (const PciFunction* bridge : upstream_) {
    if (!(bridge->attributes_ & needed)) return false;
  }
  return true;
}

uint8_t PciFunction::BarWindow::Read(uint64_t offset) {
  // Decoding is checked at each access, so switching it off takes effect at once. The read then
  // gives 0xFF like an unclaimed address, not an error.
  if (!device_ || !owner_.Decodes(space_)) return kFloatingBus;
  return device_->Read(offset);
}

void PciFunction::BarWindow::Write(uint64_t offset, uint8_t value) {
  if (device_ && owner_.Decodes(space_)) device_->Write(offset, value);
}

PciFunction& PciFunction::From(EFI_PCI_IO_PROTOCOL* This) {
  // The protocol and its Interface record must share an address for this cast, so the protocol has
  // to stay the record's first member.
  return *reinterpret_cast<Interface*>(This)->owner;
}

// Searches by BAR number, not by position in the list. Null means that the BAR was never
// described, which differs from a BAR described as empty.
const PciFunction::Bar* PciFunction::FindBar(uint8_t index) const {
  for (const Bar& bar : bars_) {
    if (bar.index == index) return &bar;
  }
  return nullptr;
}

// Goes through the bus rather than straight to the device, so protocol calls and direct bus
// accesses meet the same decoding check. With decoding off the call still succeeds: reads give
// 0xFF and writes are dropped.
EFI_STATUS PciFunction::BarAccess(AddressSpace space, bool write, EFI_PCI_IO_PROTOCOL_WIDTH width,
                                  UINT8 bar_index, UINT64 offset, UINTN count, VOID* buffer) {
  if (width >= EfiPciIoWidthMaximum || !buffer) return EFI_INVALID_PARAMETER;
  const Bar* bar = FindBar(bar_index);
  // The BAR must belong to the space of the member called, so MemRead on a port BAR is refused.
  if (!bar || !bar->has_range || bar->space != space) return EFI_UNSUPPORTED;
  const WidthShape shape = ShapeOf(width);
  // Checking the offset first keeps the subtraction from wrapping. In an 8-byte BAR at offset 6,
  // one 16-bit unit fits; two need 4 bytes and are refused, but two FIFO units fit because they
  // reuse the same 2 bytes.
  if (offset > bar->length || Span(shape, count) > bar->length - offset) return EFI_UNSUPPORTED;
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (UINTN i = 0; i < count; ++i) {
    const uint64_t address = bar->base + offset + (shape.step_target ? i * shape.unit : 0);
    uint8_t* data = bytes + (shape.step_buffer ? i * shape.unit : 0);
    // A unit is moved one byte at a time from the lowest address up, so a 32-bit access reaches
    // the device as four calls.
    for (size_t b = 0; b < shape.unit; ++b) {
      if (write) {
        bus_.Write(space, address + b, data[b]);
      } else {
        data[b] = bus_.Read(space, address + b);
      }
    }
  }
  return EFI_SUCCESS;
}

// Uses the same width shapes as BarAccess, but on the config_ bytes and without the bus, so it
// works whether or not decoding is on.
EFI_STATUS PciFunction::ConfigAccess(bool write, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                     UINTN count, VOID* buffer) {
  if (width >= EfiPciIoWidthMaximum || !buffer) return EFI_INVALID_PARAMETER;
  const WidthShape shape = ShapeOf(width);
  if (offset > kConfigSize || Span(shape, count) > kConfigSize - offset) return EFI_UNSUPPORTED;
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (UINTN i = 0; i < count; ++i) {
    const size_t at = offset + (shape.step_target ? i * shape.unit : 0);
    uint8_t* data = bytes + (shape.step_buffer ? i * shape.unit : 0);
    for (size_t b = 0; b < shape.unit; ++b) {
      if (!write) {
        data[b] = config_[at + b];
      } else if (std::find(kWritableConfig.begin(), kWritableConfig.end(), at + b) !=
                 kWritableConfig.end()) {
        // Other bytes are skipped without an error: a 32-bit write at 0x04 changes 0x04 and 0x05,
        // leaves 0x06 and 0x07 alone, and returns success.
        config_[at + b] = data[b];
      }
    }
  }
  if (write) {
    // Decoding switched through the command register shows in the attributes too.
    uint64_t from_command = 0;
    // Writing 0x03 to the command register turns the I/O and memory attributes on and bus
    // mastering off. The dual address cycle attribute lies outside the mask and is kept.
    for (const CommandBit& c : kCommandBits) {
      if (config_[kCommandOffset] & c.bit) from_command |= c.attribute;
    }
    attributes_ = (attributes_ & ~kCommandAttributes) | from_command;
  }
  return EFI_SUCCESS;
}

// Updates both views of the decoding state together. Command bits that stand for none of the three
// attributes keep their values.
void PciFunction::SetAttributes(uint64_t attributes) {
  attributes_ = attributes;
  for (const CommandBit& c : kCommandBits) {
    if (attributes & c.attribute) {
      config_[kCommandOffset] |= c.bit;
    } else {
      config_[kCommandOffset] &= static_cast<uint8_t>(~c.bit);
    }
  }
}

EFI_STATUS PciFunction::ChangeAttributes(EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION operation,
                                         uint64_t attributes, uint64_t* result) {
  // Recorded before any check, so refused requests and plain queries appear in the list too.
  attribute_calls_.push_back({operation, attributes});
  switch (operation) {
    case EfiPciIoAttributeOperationGet:
    case EfiPciIoAttributeOperationSupported:
      if (!result) return EFI_INVALID_PARAMETER;
      *result = operation == EfiPciIoAttributeOperationGet ? attributes_ : kSupportedAttributes;
      return EFI_SUCCESS;
    case EfiPciIoAttributeOperationSet:
    case EfiPciIoAttributeOperationEnable:
    case EfiPciIoAttributeOperationDisable:
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  // One unsupported bit refuses the whole request, and the supported bits beside it are not
  // applied.
  if (attributes & ~kSupportedAttributes) return EFI_UNSUPPORTED;
  // Set replaces the whole value while Enable adds to it: with I/O on, enabling memory leaves both
  // on, but setting memory turns I/O off.
  if (operation == EfiPciIoAttributeOperationSet) {
    SetAttributes(attributes);
  } else if (operation == EfiPciIoAttributeOperationEnable) {
    SetAttributes(attributes_ | attributes);
  } else {
    SetAttributes(attributes_ & ~attributes);
  }
  return EFI_SUCCESS;
}

// Gives a resource list in pool memory that the caller has to free. A BAR with a range yields one
// address descriptor and an end tag, an empty BAR only the end tag.
EFI_STATUS PciFunction::DescribeBar(const Bar& bar, VOID** resources) {
  const size_t size = (bar.has_range ? sizeof(EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR) : 0) +
                      sizeof(EFI_ACPI_END_TAG_DESCRIPTOR);
  VOID* buffer = nullptr;
  if (EFI_ERROR(bs_->AllocatePool(EfiBootServicesData, size, &buffer))) return EFI_OUT_OF_RESOURCES;
  auto* at = static_cast<uint8_t*>(buffer);
  if (bar.has_range) {
    EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR d{};
    d.Desc = ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR;
    d.Len = ACPI_QWORD_ADDRESS_SPACE_BODY_LENGTH;
    d.ResType =
        bar.space == AddressSpace::Io ? ACPI_ADDRESS_SPACE_TYPE_IO : ACPI_ADDRESS_SPACE_TYPE_MEM;
    d.AddrSpaceGranularity = bar.space == AddressSpace::Io ? 0 : kMemGranularity;
    d.AddrRangeMin = bar.base;
    // The maximum is the last address inside the range: base 0x3F8 with length 8 ends at 0x3FF.
    d.AddrRangeMax = bar.base + bar.length - 1;
    d.AddrLen = bar.length;
    std::memcpy(at, &d, sizeof d);
    at += sizeof d;
  }
  // A checksum of 0 in the end tag means that the list is to be accepted without summing it.
  const EFI_ACPI_END_TAG_DESCRIPTOR end{ACPI_END_TAG_DESCRIPTOR, 0};
  std::memcpy(at, &end, sizeof end);
  *resources = buffer;
  return EFI_SUCCESS;
}

// This and the next five members only find the object and fix the space and direction; the checks
// are made in BarAccess and ConfigAccess.
EFI_STATUS EFIAPI PciFunction::MemRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                       UINT8 BarIndex, UINT64 Offset, UINTN Count, VOID* Buffer) {
  return From(This).BarAccess(AddressSpace::Memory, false, Width, BarIndex, Offset, Count, Buffer);
}

EFI_STATUS EFIAPI PciFunction::MemWrite(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                        UINT8 BarIndex, UINT64 Offset, UINTN Count, VOID* Buffer) {
  return From(This).BarAccess(AddressSpace::Memory, true, Width, BarIndex, Offset, Count, Buffer);
}

EFI_STATUS EFIAPI PciFunction::IoRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                      UINT8 BarIndex, UINT64 Offset, UINTN Count, VOID* Buffer) {
  return From(This).BarAccess(AddressSpace::Io, false, Width, BarIndex, Offset, Count, Buffer);
}

EFI_STATUS EFIAPI PciFunction::IoWrite(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                       UINT8 BarIndex, UINT64 Offset, UINTN Count, VOID* Buffer) {
  return From(This).BarAccess(AddressSpace::Io, true, Width, BarIndex, Offset, Count, Buffer);
}

EFI_STATUS EFIAPI PciFunction::PciRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                       UINT32 Offset, UINTN Count, VOID* Buffer) {
  return From(This).ConfigAccess(false, Width, Offset, Count, Buffer);
}

EFI_STATUS EFIAPI PciFunction::PciWrite(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                        UINT32 Offset, UINTN Count, VOID* Buffer) {
  return From(This).ConfigAccess(true, Width, Offset, Count, Buffer);
}

EFI_STATUS EFIAPI PciFunction::GetLocation(EFI_PCI_IO_PROTOCOL* This, UINTN* Segment, UINTN* Bus,
                                           UINTN* Device, UINTN* Function) {
  if (!Segment || !Bus || !Device || !Function) return EFI_INVALID_PARAMETER;
  const PciIdentity& id = From(This).identity_;
  *Segment = 0;
  *Bus = id.bus;
  *Device = id.address.device;
  *Function = id.address.function;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciFunction::Attributes(EFI_PCI_IO_PROTOCOL* This,
                                          EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Operation,
                                          UINT64 Attributes, UINT64* Result) {
  return From(This).ChangeAttributes(Operation, Attributes, Result);
}

EFI_STATUS EFIAPI PciFunction::GetBarAttributes(EFI_PCI_IO_PROTOCOL* This, UINT8 BarIndex,
                                                UINT64* Supports, VOID** Resources) {
  // Either output may be left out, but not both.
  if (!Supports && !Resources) return EFI_INVALID_PARAMETER;
  PciFunction& self = From(This);
  const Bar* bar = self.FindBar(BarIndex);
  if (!bar) return EFI_UNSUPPORTED;
  // Written before the resource list is built, so it is valid even if that allocation fails. Port
  // BARs and empty BARs report no attributes.
  if (Supports) *Supports = bar->has_range && bar->space == AddressSpace::Memory ? kMemBarSupports : 0;
  return Resources ? self.DescribeBar(*bar, Resources) : EFI_SUCCESS;
}

}  // namespace host
