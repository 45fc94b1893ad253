// The two assembly trampolines of the PE runtime, and the records whose layout they
// depend on. Both run on the image's stack, where a signal handler cannot do the
// work itself:
//
// - The device-access trampoline: the fault handler leaves a TrapFrame below the
//   image's stack pointer and resumes here; it saves every register, calls
//   host_trap_serve in ordinary context, restores (a load's value in place) and
//   returns after the faulting instruction.
// - The image-call gate and escape: a host call caught at the image's first
//   instruction returns through host_image_return_gate, which calls host_image_leave
//   for the caller's real return address; host_image_escape restores a Boundary's
//   registers and lands in host_image_escape_landing as though the host caller had
//   called it, so an exception can be thrown there into host code.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "platform/hardware/device_bus.h"
#include "platform/pe_runtime/access_decoder.h"

namespace host::pe_runtime {

// Bytes of the access record the handler leaves below the image's stack pointer.
inline constexpr size_t kTrapFrameBytes = 48;

// What the device-access trampoline saved, in the order its pushes leave it: the
// sixteen vector registers, the general registers by their instruction encoding
// (rAX = 0 .. r15 = 15; the slot of rSP is not restored), then the flags.
struct TrapRegisters {
  uint8_t xmm[16][16];
  uint64_t gpr[16];
  uint64_t rflags;
};
static_assert(sizeof(TrapRegisters) == 256 + 17 * 8);
// The trampoline finds the access record just above the flags and the resume slot.
static_assert(offsetof(TrapRegisters, rflags) + 8 == 392);

struct TrapFrame {
  uint64_t address;  // the memory address, for a memory-mapped access
  AddressSpace space;
  DecodedAccess access;
};
static_assert(sizeof(TrapFrame) <= kTrapFrameBytes);

// One active way into image code. For a call caught at the image's first
// instruction: the registers a Microsoft x64 callee must preserve, the slot of the
// return address and the address itself. For a nested call: its setjmp buffer.
inline constexpr size_t kSavedXmm = 10;  // xmm6..xmm15, preserved across a Microsoft x64 call
inline constexpr size_t kFirstSavedXmm = 6;
struct Boundary {
  uint64_t rbx, rbp, rdi, rsi, r12, r13, r14, r15;
  uint8_t xmm[kSavedXmm][16];
  uint64_t rsp;
  uint64_t return_address;
  std::jmp_buf* nested;
};
// host_image_escape reads the registers at these offsets.
static_assert(offsetof(Boundary, rdi) == 16);
static_assert(offsetof(Boundary, r12) == 32);
static_assert(offsetof(Boundary, xmm) == 64);
static_assert(offsetof(Boundary, rsp) == 224);
static_assert(offsetof(Boundary, return_address) == 232);

}  // namespace host::pe_runtime

// The trampolines (trampolines.cpp).
extern "C" void host_trap_trampoline();
extern "C" void host_image_return_gate();
extern "C" [[noreturn]] void host_image_escape(const host::pe_runtime::Boundary* boundary);

// What they call: host_trap_serve in device_access.cpp, the other two in image_calls.cpp.
extern "C" void host_trap_serve(host::pe_runtime::TrapRegisters* registers,
                                host::pe_runtime::TrapFrame* frame) noexcept;
extern "C" uint64_t host_image_leave();
extern "C" [[noreturn]] void host_image_escape_landing();
