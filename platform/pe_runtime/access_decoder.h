// Decoding the instructions by which an image reaches a device: the processor's
// port I/O instructions and the moves of the memory-mapped register accesses. The
// decoder is a pure function over the instruction bytes, safe in a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::pe_runtime {

inline constexpr size_t kMaxInstructionBytes = 15;

// One decoded device access. For a load, the value of `width` bytes goes into the
// register `reg`: a 1- or 2-byte destination keeps the register's other bits, a 4-byte
// destination clears the upper half, as the processor does.
struct DecodedAccess {
  uint8_t length = 0;       // instruction bytes, to resume after
  uint8_t width = 0;        // bytes moved on the bus: 1, 2, 4 or 8
  uint8_t destination = 0;  // bytes of the register a load writes: 1, 2, 4 or 8
  bool write = false;
  bool immediate = false;   // a store of `imm` rather than of a register
  bool high_byte = false;   // the register is AH, CH, DH or BH (reg names the full one)
  bool port_in_dx = false;  // a port instruction that takes its port from DX
  uint8_t reg = 0;          // register number as the instruction encodes it (0 = rAX)
  uint16_t port = 0;        // the port of an instruction with an 8-bit port operand
  uint64_t imm = 0;
};

// An IN or OUT with an 8-bit port or DX, with or without the operand-size prefix.
bool DecodePortAccess(const uint8_t* bytes, size_t available, DecodedAccess* out);
// A MOV or MOVZX between a register (or an immediate) and memory.
bool DecodeMemoryAccess(const uint8_t* bytes, size_t available, DecodedAccess* out);

}  // namespace host::pe_runtime
