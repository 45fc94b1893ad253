// Device accesses of a loaded image: the fault of an IN, OUT or a move at a device
// address is decoded in the signal handler, which leaves the access record on the
// image's stack and resumes in the device-access trampoline; the trampoline calls
// host_trap_serve here in ordinary context, which performs the access on the bus.
// Nothing in signal context allocates, locks or calls into the device models.
#include "platform/pe_runtime/device_access.h"

#include <cstring>

#include "platform/pe_runtime/access_decoder.h"
#include "platform/pe_runtime/device_windows.h"
#include "platform/pe_runtime/fault_handler.h"
#include "platform/pe_runtime/image_registry.h"
#include "platform/pe_runtime/trampolines.h"

namespace host::pe_runtime {

namespace {

constexpr int kRdx = 2;

DeviceBus* (*g_bus_provider)() = nullptr;
uint64_t g_served = 0;

uint64_t RegisterValue(const TrapRegisters& r, const DecodedAccess& a) {
  return a.high_byte ? (r.gpr[a.reg] >> 8) & 0xFF : r.gpr[a.reg];
}

void StoreRegister(TrapRegisters& r, const DecodedAccess& a, uint64_t value) {
  uint64_t& reg = r.gpr[a.reg];
  switch (a.destination) {
    case 1:
      if (a.high_byte) {
        reg = (reg & ~0xFF00ull) | ((value & 0xFF) << 8);
      } else {
        reg = (reg & ~0xFFull) | (value & 0xFF);
      }
      break;
    case 2:
      reg = (reg & ~0xFFFFull) | (value & 0xFFFF);
      break;
    case 4:
      reg = value & 0xFFFFFFFFull;
      break;
    default:
      reg = value;
      break;
  }
}

}  // namespace

}  // namespace host::pe_runtime

// Called by the trampoline in ordinary context with the saved registers and the
// record the handler left. Device models do not throw; if one did, the process ends
// here rather than unwinding through the image's frames.
extern "C" __attribute__((used)) void host_trap_serve(host::pe_runtime::TrapRegisters* registers,
                                                      host::pe_runtime::TrapFrame* frame) noexcept {
  using namespace host::pe_runtime;
  host::DeviceBus* bus = g_bus_provider != nullptr ? g_bus_provider() : nullptr;
  const DecodedAccess& a = frame->access;
  uint64_t address = frame->address;
  if (frame->space == host::AddressSpace::Io) {
    address = a.port_in_dx ? (registers->gpr[kRdx] & 0xFFFF) : a.port;
  }
  if (a.write) {
    const uint64_t value = a.immediate ? a.imm : RegisterValue(*registers, a);
    for (unsigned i = 0; i < a.width; ++i) {
      if (bus != nullptr) bus->Write(frame->space, address + i, static_cast<uint8_t>(value >> (8 * i)));
    }
  } else {
    uint64_t value = 0;
    for (unsigned i = 0; i < a.width; ++i) {
      const uint8_t byte = bus != nullptr ? bus->Read(frame->space, address + i) : 0xFF;
      value |= static_cast<uint64_t>(byte) << (8 * i);
    }
    StoreRegister(*registers, a, value);
  }
  ++g_served;
}

namespace host::pe_runtime {

namespace {

bool DecodeFault(const siginfo_t* info, uintptr_t rip, TrapFrame* frame) {
  uint8_t code[kMaxInstructionBytes];
  const size_t available = ReadInstructionBytes(rip, code);
  const uintptr_t fault_address = reinterpret_cast<uintptr_t>(info->si_addr);
  *frame = TrapFrame{};
  if (info->si_code == SI_KERNEL && DecodePortAccess(code, available, &frame->access)) {
    frame->space = AddressSpace::Io;
    return true;
  }
  if (info->si_code == SEGV_ACCERR && IsDeviceAddress(fault_address) &&
      DecodeMemoryAccess(code, available, &frame->access)) {
    frame->space = AddressSpace::Memory;
    frame->address = fault_address;
    return true;
  }
  return false;
}

}  // namespace

bool ServeDeviceAccess(const siginfo_t* info, ucontext_t* uc) {
  greg_t* gregs = uc->uc_mcontext.gregs;
  const uintptr_t rip = static_cast<uintptr_t>(gregs[REG_RIP]);
  if (FindImageText(rip) == nullptr) return false;
  TrapFrame frame;
  if (!DecodeFault(info, rip, &frame)) return false;
  const uintptr_t rsp = static_cast<uintptr_t>(gregs[REG_RSP]);
  auto* resume = reinterpret_cast<uint64_t*>(rsp - 8);
  auto* record = reinterpret_cast<TrapFrame*>(rsp - 8 - kTrapFrameBytes);
  *resume = rip + frame.access.length;
  std::memcpy(record, &frame, sizeof(frame));
  gregs[REG_RSP] = static_cast<greg_t>(reinterpret_cast<uintptr_t>(record));
  gregs[REG_RIP] = static_cast<greg_t>(reinterpret_cast<uintptr_t>(&host_trap_trampoline));
  return true;
}

void SetBusProvider(DeviceBus* (*provider)()) { g_bus_provider = provider; }
uint64_t ServedAccesses() { return g_served; }

}  // namespace host::pe_runtime
