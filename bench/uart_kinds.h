// The UART kinds the benchmarks measure on, by name: a 16550A with its FIFO and a
// 16450 without one.
#pragma once

#include "platform/hardware/uart16550.h"

namespace bench {

struct UartCase {
  const char* name;
  host::UartKind kind;
};
inline constexpr UartCase kUarts[] = {
    {"16550A", host::UartKind::Uart16550A},
    {"16450", host::UartKind::Uart16450},
};

}  // namespace bench
