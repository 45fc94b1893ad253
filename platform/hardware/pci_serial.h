// PCI functions as the platform's PCI bus driver publishes them: a handle per function
// with EFI_PCI_IO_PROTOCOL and a device path PciRoot/Pci(...)[/Pci(...)], a
// configuration space, BARs answered with ACPI QWORD address-space descriptors, decode
// attributes that a test can watch being enabled, and BAR windows on the device bus
// that reach the device behind them only while the function and every bridge above it
// decode that space. Bridges are PCI functions too, with their own handle and path.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "platform/hardware/device_bus.h"
#include "include/uefi/boot_services.h"
#include "include/uefi/device_path.h"
#include "include/uefi/pci_io.h"

namespace host {

struct PciAddress {
  uint8_t device = 0;
  uint8_t function = 0;
};

// Device-path bytes for devices on the PCI tree. A path is kept as a byte vector
// and closed with the end node before it is installed.
namespace device_path {
void AppendAcpi(std::vector<uint8_t>& path, uint32_t hid, uint32_t uid);
void AppendPci(std::vector<uint8_t>& path, PciAddress at);
void AppendEnd(std::vector<uint8_t>& path);
// PciRoot(0) followed by one Pci node per entry of chain, not yet closed.
std::vector<uint8_t> UnderPciRoot(std::span<const PciAddress> chain);
}  // namespace device_path

// BARs of a function. EmptyBar answers GetBarAttributes with no address range.
struct IoBar {
  uint8_t index = 0;
  uint64_t base = 0;
};
struct MemBar {
  uint8_t index = 0;
  uint64_t base = 0;
};
struct EmptyBar {
  uint8_t index = 0;
};
using PciBar = std::variant<IoBar, MemBar, EmptyBar>;

struct PciIdentity {
  uint8_t bus = 0;
  PciAddress address{};
  uint16_t vendor_id = 0x1B36;
  uint16_t device_id = 0x0002;
  uint8_t base_class = PCI_CLASS_SCC;
  uint8_t sub_class = PCI_SUBCLASS_SERIAL;
  uint8_t prog_if = 0x02;  // 16550-compatible
  uint8_t header_type = 0;
};

// Identity of a PCI-to-PCI bridge at the given place.
PciIdentity BridgeIdentity(uint8_t bus, PciAddress address);

class PciFunction {
 public:
  static constexpr size_t kConfigSize = 256;
  static constexpr uint64_t kIoBarLength = 8;
  static constexpr uint64_t kMemBarLength = 0x1000;

  // path: the function's device path without the end node. device: what answers
  // behind device_bar (null: nothing). upstream: the bridges above, root side first.
  PciFunction(EFI_BOOT_SERVICES* bs, DeviceBus& bus, const PciIdentity& identity,
              std::vector<uint8_t> path, std::vector<PciBar> bars, BusDevice* device,
              uint8_t device_bar, std::vector<const PciFunction*> upstream);
  ~PciFunction();
  PciFunction(const PciFunction&) = delete;
  PciFunction& operator=(const PciFunction&) = delete;

  EFI_STATUS Install();
  EFI_STATUS Uninstall();
  EFI_HANDLE Handle() const { return handle_; }
  EFI_PCI_IO_PROTOCOL* PciIo() { return &interface_.protocol; }
  const EFI_DEVICE_PATH_PROTOCOL* DevicePath() const {
    return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path_.data());
  }
  const PciIdentity& Identity() const { return identity_; }

  // Decode attributes: what is set now, and every Attributes call in order.
  struct AttributeCall {
    EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION operation;
    uint64_t attributes;
  };
  uint64_t CurrentAttributes() const { return attributes_; }
  const std::vector<AttributeCall>& AttributeCalls() const { return attribute_calls_; }
  // The function and every bridge above it decode the space.
  bool Decodes(AddressSpace space) const;
  std::array<uint8_t, kConfigSize>& Config() { return config_; }

 private:
  struct Interface {
    EFI_PCI_IO_PROTOCOL protocol;  // first: the interface pointer is the record
    PciFunction* owner;
  };
  // A BAR's range on the device bus; closed while the space is not decoded.
  class BarWindow final : public BusDevice {
   public:
    BarWindow(const PciFunction& owner, AddressSpace space, BusDevice* device)
        : owner_(owner), space_(space), device_(device) {}
    uint8_t Read(uint64_t offset) override;
    void Write(uint64_t offset, uint8_t value) override;

   private:
    const PciFunction& owner_;
    AddressSpace space_;
    BusDevice* device_;
  };
  struct Bar {
    uint8_t index;
    bool has_range;
    AddressSpace space;
    uint64_t base;
    uint64_t length;
  };

  static PciFunction& From(EFI_PCI_IO_PROTOCOL* This);
  static EFI_STATUS EFIAPI MemRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                   UINT8 BarIndex, UINT64 Offset, UINTN Count, VOID* Buffer);
  static EFI_STATUS EFIAPI MemWrite(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                    UINT8 BarIndex, UINT64 Offset, UINTN Count, VOID* Buffer);
  static EFI_STATUS EFIAPI IoRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                  UINT8 BarIndex, UINT64 Offset, UINTN Count, VOID* Buffer);
  static EFI_STATUS EFIAPI IoWrite(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                   UINT8 BarIndex, UINT64 Offset, UINTN Count, VOID* Buffer);
  static EFI_STATUS EFIAPI PciRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                   UINT32 Offset, UINTN Count, VOID* Buffer);
  static EFI_STATUS EFIAPI PciWrite(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                    UINT32 Offset, UINTN Count, VOID* Buffer);
  static EFI_STATUS EFIAPI GetLocation(EFI_PCI_IO_PROTOCOL* This, UINTN* Segment, UINTN* Bus,
                                       UINTN* Device, UINTN* Function);
  static EFI_STATUS EFIAPI Attributes(EFI_PCI_IO_PROTOCOL* This,
                                      EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Operation,
                                      UINT64 Attributes, UINT64* Result);
  static EFI_STATUS EFIAPI GetBarAttributes(EFI_PCI_IO_PROTOCOL* This, UINT8 BarIndex,
                                            UINT64* Supports, VOID** Resources);

  EFI_STATUS BarAccess(AddressSpace space, bool write, EFI_PCI_IO_PROTOCOL_WIDTH width,
                       UINT8 bar_index, UINT64 offset, UINTN count, VOID* buffer);
  EFI_STATUS ConfigAccess(bool write, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
                          UINTN count, VOID* buffer);
  EFI_STATUS ChangeAttributes(EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION operation,
                              uint64_t attributes, uint64_t* result);
  EFI_STATUS DescribeBar(const Bar& bar, VOID** resources);
  const Bar* FindBar(uint8_t index) const;
  void SetAttributes(uint64_t attributes);

  EFI_BOOT_SERVICES* bs_;
  DeviceBus& bus_;
  PciIdentity identity_;
  std::vector<uint8_t> path_;
  std::vector<Bar> bars_;
  std::vector<std::unique_ptr<BarWindow>> windows_;
  std::vector<const PciFunction*> upstream_;
  Interface interface_;
  EFI_HANDLE handle_ = nullptr;
  std::array<uint8_t, kConfigSize> config_{};
  uint64_t attributes_ = 0;
  std::vector<AttributeCall> attribute_calls_;
};

}  // namespace host
