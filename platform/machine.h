// A whole machine's serial hardware in a few lines: which serial controllers the
// platform firmware publishes, how each is reached and which UART sits behind it.
//
//   host::Machine m(platform, {
//       SuperIoPort{.uid = 0, .io = 0x3F8, .irq = 4},
//       SuperIoPort{.uid = 1, .io = 0x2F8, .irq = 3, .uart = UartKind::Uart16450},
//       SuperIoPort{.uid = 2, .io = 0x3E8, .irq = 4, .protocols = SuperIoProtocols::Pi},
//       PlatformPort{.mmio = 0xFED00000},
//       PciCardPort{.bus = 2, .device = 0x1C, .function = 3, .port = 1, .io = 0x5000},
//       PciSerial{.device = 3, .subclass = 0x80, .bar = MemBar{1, 0xFE000000}}});
//   m.Port(0).Handle();          // the controller handle firmware would connect
//   m.Port(0).Line().Send("x");  // the far end types
//
// The machine installs its handles and maps its UARTs when built, and takes them all
// down again (uninstalling through the boot services, which first disconnects any
// driver still bound) on Teardown or destruction. It must go before its Platform.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "platform/hardware/pci_serial.h"
#include "platform/hardware/pi_super_io.h"
#include "platform/hardware/platform_serial_port.h"
#include "platform/hardware/super_io.h"
#include "platform/hardware/uart16550.h"

namespace host {

class Platform;

// A logical device of the Super I/O chip. Unless resources are given, its current
// resources are an I/O port descriptor at io and an IRQ descriptor for irq; through
// EFI_SIO_PROTOCOL the same descriptors back to back and an end tag, unless
// descriptor_list gives the list byte for byte.
struct SuperIoPort {
  uint32_t uid = 0;
  uint16_t io = 0x3F8;
  uint8_t irq = 4;
  std::optional<UartKind> uart = UartKind::Uart16550A;  // nullopt: nothing answers at io
  std::optional<std::vector<SmallResource>> resources{};
  EFI_STATUS resources_status = EFI_SUCCESS;  // an error makes reading the resources fail
  bool null_resources = false;                // reading them succeeds with no list
  SuperIoProtocols protocols = SuperIoProtocols::Logical;
  std::optional<std::vector<uint8_t>> descriptor_list{};
};

// A port the platform describes at an I/O port (io) or a memory address (mmio, when
// not 0).
struct PlatformPort {
  uint64_t io = 0;
  uint64_t mmio = 0;
  std::optional<UartKind> uart = UartKind::Uart16550A;
};

// One port of a multi-port PCI card, described by the platform with the card's PCI
// position; its UART is at io, or at mmio when that is not 0.
struct PciCardPort {
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  uint8_t port = 0;
  uint64_t io = 0;
  uint64_t mmio = 0;
  std::optional<UartKind> uart = UartKind::Uart16550A;
};

// A PCI serial controller: a function with its class code, the BAR its UART sits
// behind, any further BARs (nothing answers behind those), and the bridges between
// the root and the function, root side first.
struct PciSerial {
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  uint8_t base_class = PCI_CLASS_SCC;
  uint8_t subclass = PCI_SUBCLASS_SERIAL;
  PciBar bar = IoBar{0, 0xE000};
  std::vector<PciBar> other_bars{};
  std::vector<PciAddress> bridges{};
  std::optional<UartKind> uart = UartKind::Uart16550A;
};

using PortDescription = std::variant<SuperIoPort, PlatformPort, PciCardPort, PciSerial>;

class MachinePort {
 public:
  // The controller handle the platform published for this port.
  EFI_HANDLE Handle() const;
  bool HasUart() const { return uart_ != nullptr; }
  // The UART and the far end of its line; a port built without a UART has none.
  Uart16550& Uart();
  SerialLine& Line() { return Uart().Line(); }

  // The producer behind the handle; only the one matching the description is set
  // (both Super I/O models for a device published through both protocols).
  SuperIoDevice* SuperIo() { return super_io_.get(); }
  PiSuperIoDevice* PiSuperIo() { return pi_super_io_.get(); }
  PlatformSerialPort* PlatformDescribed() { return platform_port_.get(); }
  PciFunction* Pci() { return pci_.get(); }
  // Bridges above a PCI serial controller, root side first.
  const std::vector<PciFunction*>& Bridges() const { return bridges_; }

 private:
  friend class Machine;
  std::unique_ptr<Uart16550> uart_;
  std::unique_ptr<SuperIoDevice> super_io_;
  std::unique_ptr<PiSuperIoDevice> pi_super_io_;
  std::unique_ptr<PlatformSerialPort> platform_port_;
  std::unique_ptr<PciFunction> pci_;
  std::vector<PciFunction*> bridges_;
};

class Machine {
 public:
  Machine(Platform& platform, std::vector<PortDescription> ports);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The first failure of installing the machine's handles, or EFI_SUCCESS.
  EFI_STATUS InstallStatus() const { return install_status_; }
  size_t PortCount() const { return ports_.size(); }
  MachinePort& Port(size_t index) { return *ports_.at(index); }

  // ConnectController (recursive) on one port's controller, or on every port in order.
  EFI_STATUS Connect(size_t index);
  std::vector<EFI_STATUS> ConnectAll();

  // Uninstalls every handle (ports first, then bridges), stops the UARTs waking the
  // platform and unmaps them. Returns the first failure; safe to call more than once.
  EFI_STATUS Teardown();

 private:
  void Build(const SuperIoPort& port, MachinePort& out);
  void Build(const PlatformPort& port, MachinePort& out);
  void Build(const PciCardPort& port, MachinePort& out);
  void Build(const PciSerial& port, MachinePort& out);
  Uart16550* FitUart(const std::optional<UartKind>& kind, MachinePort& out);
  void MapUart(MachinePort& out, AddressSpace space, uint64_t base);
  PciFunction* BridgeAt(const std::vector<PciAddress>& chain);
  void Record(EFI_STATUS status);

  Platform& platform_;
  std::vector<std::unique_ptr<MachinePort>> ports_;
  // Bridges shared by the controllers below them, keyed by their place from the root.
  std::map<std::vector<std::pair<uint8_t, uint8_t>>, std::unique_ptr<PciFunction>> bridges_;
  std::vector<PciFunction*> bridge_order_;
  EFI_STATUS install_status_ = EFI_SUCCESS;
  bool torn_down_ = false;
};

}  // namespace host
