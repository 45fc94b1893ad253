// Device paths made from the fuzzer's bytes. Every node's length is that of the
// bytes it holds, or below 4, and the path is closed by an end node, as a path any component
// builds is; what varies is everything a walk must cope with: any node type and
// sub-type, bodies of any length, nodes of type 0 or with a length below the
// header's 4 bytes (malformed: walks stop there, so a path may also end right after
// such a node's header, with no end node), end nodes of either sub-type in
// the middle, and the real nodes of a serial port's path (PciRoot, Pci, the Super
// I/O ACPI node, UART, flow control, the terminal-type vendor node) with any
// field values.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/fuzz/harness/fuzz_input.h"

namespace fuzz {

// Up to max_nodes nodes (as the next byte says), then an end node.
std::vector<uint8_t> PickDevicePath(FuzzInput& in, size_t max_nodes);
// One node, as PickDevicePath makes them, with no end node behind it; true when it
// is malformed.
bool AppendPickedNode(FuzzInput& in, std::vector<uint8_t>& path);

}  // namespace fuzz
