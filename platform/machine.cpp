/*
 * Turns port descriptions into installed controller handles with UARTs behind them, and takes them
 * down again. The constructor hands each description to the Build overload for its type, which
 * fits a UART if one is described, installs the producers and passes each status to Record. PCI
 * ports share bridges through a map keyed by the path from the root. Teardown relies on the order
 * of its steps: handles go while the UARTs are still mapped, and objects are destroyed only after
 * whatever points to them.
 */
#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>

#include "platform/firmware/platform.h"

namespace host {

// With both Super I/O models present, the PI one was installed with the logical device's handle
// passed in, so the logical device answers first. Returns null when no producer is set.
EFI_HANDLE MachinePort::Handle() const {
  if (super_io_) return super_io_->Handle();
  if (pi_super_io_) return pi_super_io_->Handle();
  if (platform_port_) return platform_port_->Handle();
  if (pci_) return pci_->Handle();
  return nullptr;
}

// Aborts instead of returning a null reference, so call HasUart first where the description may
// have left the UART out; Line comes through here too.
Uart16550& MachinePort::Uart() {
  if (!uart_) {
    std::fprintf(stderr, "host::MachinePort: this port was built without a UART\n");
    std::abort();
  }
  return *uart_;
}

Machine::Machine(Platform& platform, std::vector<PortDescription> ports) : platform_(platform) {
  for (const PortDescription& description : ports) {
    auto port = std::make_unique<MachinePort>();
    // Overload resolution picks the Build for the held alternative, so a new kind of port without
    // its own overload does not compile.
    std::visit([&](const auto& d) { Build(d, *port); }, description);
    ports_.push_back(std::move(port));
  }
}

Machine::~Machine() { Teardown(); }

// Only the first error is kept, and building carries on after it, so a machine may be partly
// installed while InstallStatus reports a failure.
void Machine::Record(EFI_STATUS status) {
  if (EFI_ERROR(status) && !EFI_ERROR(install_status_)) install_status_ = status;
}

// The port owns the UART while the platform gets a raw pointer as a wake source, which Teardown
// must withdraw before the UART dies. Returns null when no kind is given.
Uart16550* Machine::FitUart(const std::optional<UartKind>& kind, MachinePort& out) {
  if (!kind) return nullptr;
  out.uart_ = std::make_unique<Uart16550>(platform_.Clock(), *kind);
  platform_.AddWakeSource(out.uart_.get());
  return out.uart_.get();
}

void Machine::MapUart(MachinePort& out, AddressSpace space, uint64_t base) {
  if (out.uart_) platform_.Bus().Map(space, base, uart::kRegisterCount, out.uart_.get());
}

void Machine::Build(const SuperIoPort& port, MachinePort& out) {
  FitUart(port.uart, out);
  MapUart(out, AddressSpace::Io, port.io);
  // The default applies only when no list is given; a list that is present but empty stays empty.
  std::vector<SmallResource> items = port.resources.value_or(resource::SerialPort(port.io, port.irq));
  // This test and the one below are independent, so a value that is neither Pi nor Logical builds
  // both models.
  if (port.protocols != SuperIoProtocols::Pi) {
    out.super_io_ = std::make_unique<SuperIoDevice>(
        platform_.BootServices(), port.uid, SuperIoResources{items, port.resources_status, port.null_resources});
    Record(out.super_io_->Install());
  }
  if (port.protocols != SuperIoProtocols::Logical) {
    // The default list is made from the same items, so overriding resources changes what both
    // protocols report.
    PiSuperIoResources list{port.descriptor_list.value_or(resource::DescriptorList(items)), port.resources_status,
                            port.null_resources};
    out.pi_super_io_ = std::make_unique<PiSuperIoDevice>(platform_.BootServices(), port.uid, std::move(list));
    Record(out.pi_super_io_->Install(out.super_io_ ? out.super_io_->Handle() : nullptr));
  }
}

void Machine::Build(const PlatformPort& port, MachinePort& out) {
  FitUart(port.uart, out);
  // A nonzero mmio wins over io: with io 0x3F8 and mmio 0xFED00000 the UART is mapped in memory
  // space at 0xFED00000 only.
  const bool memory = port.mmio != 0;
  const uint64_t base = memory ? port.mmio : port.io;
  MapUart(out, memory ? AddressSpace::Memory : AddressSpace::Io, base);
  out.platform_port_ = std::make_unique<PlatformSerialPort>(
      platform_.BootServices(), PlatformPortDescription{.base = base, .memory_mapped = memory});
  Record(out.platform_port_->Install());
}

void Machine::Build(const PciCardPort& port, MachinePort& out) {
  FitUart(port.uart, out);
  const bool memory = port.mmio != 0;
  const uint64_t base = memory ? port.mmio : port.io;
  MapUart(out, memory ? AddressSpace::Memory : AddressSpace::Io, base);
  out.platform_port_ = std::make_unique<PlatformSerialPort>(
      platform_.BootServices(), PlatformPortDescription{.base = base,
                                                        .memory_mapped = memory,
                                                        .is_pci = true,
                                                        .bus = port.bus,
                                                        .device = port.device,
                                                        .function = port.function,
                                                        .port = port.port});
  Record(out.platform_port_->Install());
}

// Returns the bridge at the end of the chain, creating it and any missing bridge above it. The
// chain must not be empty, since its last element and its size minus one are used.
PciFunction* Machine::BridgeAt(const std::vector<PciAddress>& chain) {
  std::vector<std::pair<uint8_t, uint8_t>> key;
  for (const PciAddress& at : chain) key.emplace_back(at.device, at.function);
  if (auto found = bridges_.find(key); found != bridges_.end()) return found->second.get();

  std::vector<const PciFunction*> upstream;
  // Recursion on each shorter prefix ends at length one. For a chain A, B, C it fetches A, then
  // A-B, so upstream is root side first and parents enter bridge_order_ before their children.
  for (size_t depth = 1; depth < chain.size(); ++depth) {
    upstream.push_back(BridgeAt({chain.begin(), chain.begin() + static_cast<ptrdiff_t>(depth)}));
  }
  // The bus number is the count of bridges above: 0 for a chain of one, 1 for a chain of two.
  const uint8_t bus = static_cast<uint8_t>(chain.size() - 1);
  auto bridge = std::make_unique<PciFunction>(
      platform_.BootServices(), platform_.Bus(), BridgeIdentity(bus, chain.back()),
      device_path::UnderPciRoot(chain), std::vector<PciBar>{}, nullptr, 0, std::move(upstream));
  Record(bridge->Install());
  // Taken before the move into the map; the object itself stays put, so the pointer remains valid
  // until bridges_ is cleared.
  PciFunction* raw = bridge.get();
  bridges_.emplace(std::move(key), std::move(bridge));
  bridge_order_.push_back(raw);
  return raw;
}

void Machine::Build(const PciSerial& port, MachinePort& out) {
  for (size_t depth = 1; depth <= port.bridges.size(); ++depth) {
    out.bridges_.push_back(
        BridgeAt({port.bridges.begin(), port.bridges.begin() + static_cast<ptrdiff_t>(depth)}));
  }
  std::vector<PciAddress> chain = port.bridges;
  chain.push_back({port.device, port.function});

  PciIdentity identity;
  identity.bus = port.bus;
  identity.address = {port.device, port.function};
  identity.base_class = port.base_class;
  identity.sub_class = port.subclass;

  std::vector<PciBar> bars{port.bar};
  bars.insert(bars.end(), port.other_bars.begin(), port.other_bars.end());
  // This is the BAR's own index, not its place in the vector: MemBar{1, 0xFE000000} gives 1
  // although it is stored first.
  const uint8_t uart_bar = std::visit([](const auto& bar) { return bar.index; }, port.bar);
  // There is no MapUart call here, because the PCI function takes the UART and the BARs and
  // manages those windows itself.
  Uart16550* uart = FitUart(port.uart, out);
  out.pci_ = std::make_unique<PciFunction>(
      platform_.BootServices(), platform_.Bus(), identity, device_path::UnderPciRoot(chain),
      std::move(bars), uart, uart_bar,
      std::vector<const PciFunction*>(out.bridges_.begin(), out.bridges_.end()));
  Record(out.pci_->Install());
}

EFI_STATUS Machine::Connect(size_t index) {
  return platform_.BootServices()->ConnectController(Port(index).Handle(), nullptr, nullptr, TRUE);
}

// A failed connect does not stop the rest, so result i belongs to port i.
std::vector<EFI_STATUS> Machine::ConnectAll() {
  std::vector<EFI_STATUS> results;
  for (size_t i = 0; i < ports_.size(); ++i) results.push_back(Connect(i));
  return results;
}

EFI_STATUS Machine::Teardown() {
  if (torn_down_) return EFI_SUCCESS;
  // Set before the work starts, so a later call, including the destructor's, returns EFI_SUCCESS
  // even if the first one reported an error.
  torn_down_ = true;
  EFI_STATUS first = EFI_SUCCESS;
  auto note = [&first](EFI_STATUS status) {
    if (EFI_ERROR(status) && !EFI_ERROR(first)) first = status;
  };
  // Reverse order of building, and within a port the PI model goes before the logical device whose
  // handle it was given.
  for (auto it = ports_.rbegin(); it != ports_.rend(); ++it) {
    MachinePort& port = **it;
    if (port.pi_super_io_) note(port.pi_super_io_->Uninstall());
    if (port.super_io_) note(port.super_io_->Uninstall());
    if (port.platform_port_) note(port.platform_port_->Uninstall());
    if (port.pci_) note(port.pci_->Uninstall());
  }
  // Backwards through creation order, a bridge goes before the ones above it.
  for (auto it = bridge_order_.rbegin(); it != bridge_order_.rend(); ++it) note((*it)->Uninstall());
  // Uninstalling may disconnect a driver that still touches its registers, so the UARTs leave the
  // bus only now.
  for (auto& port : ports_) {
    if (!port->uart_) continue;
    platform_.RemoveWakeSource(port->uart_.get());
    platform_.Bus().Unmap(port->uart_.get());
  }
  // The PCI functions unmap their BAR windows as they go.
  for (auto& port : ports_) port->pci_.reset();
  // The PCI functions were given pointers to these bridges, so they had to be destroyed first.
  bridges_.clear();
  bridge_order_.clear();
  return first;
}

}  // namespace host
