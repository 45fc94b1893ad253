// The serial ports of a PC as its Super I/O chip offers them: COM1 to COM4 at their
// usual I/O ports and IRQs, then a fifth port where legacy boards put one. UIDs
// count from 0 in this order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/machine.h"

namespace host {

struct PcComPort {
  uint16_t io;
  uint8_t irq;
};
inline constexpr PcComPort kPcComPorts[] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}, {0x2F0, 5}};
inline constexpr size_t kPcComPortCount = std::size(kPcComPorts);

// The Super I/O port of COM(index + 1), UID index, with a UART of the given kind.
inline SuperIoPort ComPort(size_t index, UartKind kind = UartKind::Uart16550A) {
  return SuperIoPort{.uid = static_cast<uint32_t>(index), .io = kPcComPorts[index].io,
                     .irq = kPcComPorts[index].irq, .uart = kind};
}

// The first `count` of them (at most all five), published through the Super I/O
// protocols given.
inline std::vector<PortDescription> ComPorts(size_t count, SuperIoProtocols protocols = SuperIoProtocols::Logical) {
  std::vector<PortDescription> ports;
  for (size_t i = 0; i < count && i < kPcComPortCount; ++i) {
    SuperIoPort port = ComPort(i);
    port.protocols = protocols;
    ports.push_back(port);
  }
  return ports;
}

}  // namespace host
