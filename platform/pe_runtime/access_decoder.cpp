/*
 * Works out from raw x86-64 instruction bytes how wide a device access is, which way it goes, what
 * register or immediate it uses and how long the instruction is. Both decoders read prefixes,
 * opcode and operands in turn, checking the available bytes as they go. They fill a local record
 * and copy it out only on success, so a false return leaves the caller's record untouched.
 */
#include "platform/pe_runtime/access_decoder.h"

namespace host::pe_runtime {

namespace {

constexpr uint8_t kOperandSizePrefix = 0x66;
constexpr uint8_t kTwoByteEscape = 0x0F;

struct Prefixes {
  bool operand_size = false;
  uint8_t rex = 0;  // 0 when absent
  size_t length = 0;
  bool RexW() const { return (rex & 0x08) != 0; }
  bool RexR() const { return (rex & 0x04) != 0; }
};

// A REX prefix counts only directly before the opcode, so it is read last. For 66 48 89 the result
// is operand_size set, rex 0x48 and length 2.
Prefixes ReadPrefixes(const uint8_t* bytes, size_t available) {
  Prefixes p;
  while (p.length < available && bytes[p.length] == kOperandSizePrefix) {
    p.operand_size = true;
    ++p.length;
  }
  if (p.length < available && (bytes[p.length] & 0xF0) == 0x40) p.rex = bytes[p.length++];
  return p;
}

// Bytes taken by a ModRM byte with its SIB and displacement; 0 for a register operand
// (no memory access) or when the bytes run out.
size_t MemoryOperandLength(const uint8_t* bytes, size_t available) {
  if (available == 0) return 0;
  const uint8_t modrm = bytes[0];
  const uint8_t mod = modrm >> 6;
  const uint8_t rm = modrm & 7;
  if (mod == 3) return 0;
  size_t length = 1;
  // An rm of 4 means a SIB byte follows. For 44 24 08, mod is 1 and rm is 4: one ModRM, one SIB
  // and one displacement byte make 3.
  if (rm == 4) {
    if (available < 2) return 0;
    if (mod == 0 && (bytes[1] & 7) == 5) length += 4;  // SIB with no base: disp32
    length += 1;
  } else if (mod == 0 && rm == 5) {
    length += 4;  // RIP-relative disp32
  }
  if (mod == 1) length += 1;
  if (mod == 2) length += 4;
  return length <= available ? length : 0;
}

uint64_t ReadImmediate(const uint8_t* bytes, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

// REX.W takes precedence over the 0x66 prefix when both are present.
uint8_t FullWidth(const Prefixes& p) { return p.RexW() ? 8 : p.operand_size ? 2 : 4; }

// The register field of the ModRM byte; an 8-bit operand without REX names AH..BH by 4..7.
void TakeRegister(const Prefixes& p, uint8_t modrm, bool byte_operand, DecodedAccess* out) {
  const uint8_t field = (modrm >> 3) & 7;
  // Any REX, even a plain 0x40, turns fields 4 to 7 into SPL to DIL. Without one, field 7 is BH,
  // stored as register 3 with high_byte set.
  if (byte_operand && p.rex == 0 && field >= 4) {
    out->reg = field - 4;
    out->high_byte = true;
    return;
  }
  out->reg = static_cast<uint8_t>(field | (p.RexR() ? 8 : 0));
}

}  // namespace

bool DecodePortAccess(const uint8_t* bytes, size_t available, DecodedAccess* out) {
  const Prefixes p = ReadPrefixes(bytes, available);
  if (p.rex != 0 || p.length >= available) return false;
  const uint8_t opcode = bytes[p.length];
  // Accepts 0xE4 to 0xE7 and 0xEC to 0xEF. In these, bit 0 clear means a byte operand and bit 1
  // set means OUT; 0xEF is thus a write of 4 bytes, or 2 after 0x66, to the port in DX.
  if (opcode < 0xE4 || (opcode > 0xE7 && opcode < 0xEC) || opcode > 0xEF) return false;
  DecodedAccess a;
  const bool byte_operand = (opcode & 1) == 0;
  a.width = byte_operand ? 1 : p.operand_size ? 2 : 4;
  a.destination = a.width;
  a.write = (opcode & 2) != 0;
  a.port_in_dx = opcode >= 0xEC;
  a.reg = 0;
  size_t length = p.length + 1;
  if (!a.port_in_dx) {
    if (length >= available) return false;
    a.port = bytes[length++];
  }
  a.length = static_cast<uint8_t>(length);
  *out = a;
  return true;
}

bool DecodeMemoryAccess(const uint8_t* bytes, size_t available, DecodedAccess* out) {
  const Prefixes p = ReadPrefixes(bytes, available);
  size_t at = p.length;
  if (at >= available) return false;
  DecodedAccess a;
  uint8_t opcode = bytes[at++];
  bool two_byte = false;
  if (opcode == kTwoByteEscape) {
    if (at >= available) return false;
    opcode = bytes[at++];
    two_byte = true;
  }
  if (at >= available) return false;
  const uint8_t modrm = bytes[at];
  const size_t operand = MemoryOperandLength(bytes + at, available - at);
  // Zero covers both a register operand, which touches no memory, and an operand cut short.
  if (operand == 0) return false;
  at += operand;

  if (two_byte) {
    if (opcode != 0xB6 && opcode != 0xB7) return false;  // MOVZX r, r/m8 or r/m16
    a.width = opcode == 0xB6 ? 1 : 2;
    // The bus width and the register width differ here: 0F B6 with REX.W reads one byte but writes
    // all 8 bytes of the register.
    a.destination = FullWidth(p);
    TakeRegister(p, modrm, false, &a);
  } else {
    switch (opcode) {
      case 0x88:  // MOV r/m8, r8
      case 0x8A:  // MOV r8, r/m8
        a.width = a.destination = 1;
        a.write = opcode == 0x88;
        TakeRegister(p, modrm, true, &a);
        break;
      case 0x89:  // MOV r/m, r
      case 0x8B:  // MOV r, r/m
        a.width = a.destination = FullWidth(p);
        a.write = opcode == 0x89;
        TakeRegister(p, modrm, false, &a);
        break;
      case 0xC6:  // MOV r/m8, imm8
      case 0xC7: {  // MOV r/m, imm16/imm32 (sign-extended to 64)
        // Only a register field of 0 makes these opcodes a MOV.
        if (((modrm >> 3) & 7) != 0) return false;
        a.width = opcode == 0xC6 ? 1 : FullWidth(p);
        // An 8-byte store still carries 4 immediate bytes. With REX.W, 0x80000000 becomes
        // 0xFFFFFFFF80000000 below.
        const size_t imm_size = a.width == 8 ? 4 : a.width;
        if (at + imm_size > available) return false;
        a.imm = ReadImmediate(bytes + at, imm_size);
        if (a.width == 8 && (a.imm & 0x80000000u) != 0) a.imm |= 0xFFFFFFFF00000000ull;
        at += imm_size;
        a.write = a.immediate = true;
        break;
      }
      default:
        return false;
    }
  }
  // Repeated 0x66 prefixes can push the length past the processor's limit when the caller offers
  // more bytes; the bound also keeps the cast lossless.
  if (at > kMaxInstructionBytes) return false;
  a.length = static_cast<uint8_t>(at);
  *out = a;
  return true;
}

}  // namespace host::pe_runtime
