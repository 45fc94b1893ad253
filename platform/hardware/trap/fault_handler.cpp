#include "platform/hardware/trap/fault_handler.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "platform/hardware/device_bus.h"
#include "platform/hardware/trap/access_decoder.h"
#include "platform/hardware/trap/device_windows.h"
#include "platform/hardware/trap/image_text.h"

// Bytes of the access record the handler leaves below the image's stack pointer.
#define TRAP_FRAME_BYTES 48
#define TRAP_STR2(x) #x
#define TRAP_STR(x) TRAP_STR2(x)

namespace host::trap {

namespace {

constexpr int kRdx = 2;

// What the trampoline saved, in the order its pushes leave it: the sixteen vector
// registers, the general registers by their instruction encoding (rAX = 0 .. r15 = 15;
// the slot of rSP is not restored), then the flags.
struct TrapRegisters {
  uint8_t xmm[16][16];
  uint64_t gpr[16];
  uint64_t rflags;
};
static_assert(sizeof(TrapRegisters) == 256 + 17 * 8);

struct TrapFrame {
  uint64_t address;  // the memory address, for a memory-mapped access
  uint64_t fault_rip;
  AddressSpace space;
  DecodedAccess access;
};
static_assert(sizeof(TrapFrame) <= TRAP_FRAME_BYTES);

DeviceBus* (*g_bus_provider)() = nullptr;
ExecuteFaultHook g_execute_hook = nullptr;
struct sigaction g_previous;
bool g_installed = false;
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

}  // namespace host::trap

// Called by the trampoline in ordinary context with the saved registers and the
// record the handler left. Device models do not throw; if one did, the process ends
// here rather than unwinding through the image's frames.
extern "C" __attribute__((used)) void host_trap_serve(host::trap::TrapRegisters* registers,
                                                      host::trap::TrapFrame* frame) noexcept {
  using namespace host::trap;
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

// Entered with the stack pointer at the access record; the resume address lies just
// above it. Saves everything the image may hold in registers, serves the access on
// an aligned stack, restores (with a load's value in place) and returns after the
// instruction. LEA moves the stack pointer where ADD would change the flags.
asm(R"(
  .text
  .globl host_trap_trampoline
  .type host_trap_trampoline, @function
host_trap_trampoline:
  pushfq
  push %r15
  push %r14
  push %r13
  push %r12
  push %r11
  push %r10
  push %r9
  push %r8
  push %rdi
  push %rsi
  push %rbp
  push %rsp
  push %rbx
  push %rdx
  push %rcx
  push %rax
  sub $256, %rsp
  movdqu %xmm0, 0(%rsp)
  movdqu %xmm1, 16(%rsp)
  movdqu %xmm2, 32(%rsp)
  movdqu %xmm3, 48(%rsp)
  movdqu %xmm4, 64(%rsp)
  movdqu %xmm5, 80(%rsp)
  movdqu %xmm6, 96(%rsp)
  movdqu %xmm7, 112(%rsp)
  movdqu %xmm8, 128(%rsp)
  movdqu %xmm9, 144(%rsp)
  movdqu %xmm10, 160(%rsp)
  movdqu %xmm11, 176(%rsp)
  movdqu %xmm12, 192(%rsp)
  movdqu %xmm13, 208(%rsp)
  movdqu %xmm14, 224(%rsp)
  movdqu %xmm15, 240(%rsp)
  mov %rsp, %rdi
  lea 392(%rsp), %rsi
  mov %rsp, %rbx
  and $-16, %rsp
  cld
  call host_trap_serve@PLT
  mov %rbx, %rsp
  movdqu 0(%rsp), %xmm0
  movdqu 16(%rsp), %xmm1
  movdqu 32(%rsp), %xmm2
  movdqu 48(%rsp), %xmm3
  movdqu 64(%rsp), %xmm4
  movdqu 80(%rsp), %xmm5
  movdqu 96(%rsp), %xmm6
  movdqu 112(%rsp), %xmm7
  movdqu 128(%rsp), %xmm8
  movdqu 144(%rsp), %xmm9
  movdqu 160(%rsp), %xmm10
  movdqu 176(%rsp), %xmm11
  movdqu 192(%rsp), %xmm12
  movdqu 208(%rsp), %xmm13
  movdqu 224(%rsp), %xmm14
  movdqu 240(%rsp), %xmm15
  lea 256(%rsp), %rsp
  pop %rax
  pop %rcx
  pop %rdx
  pop %rbx
  lea 8(%rsp), %rsp
  pop %rbp
  pop %rsi
  pop %rdi
  pop %r8
  pop %r9
  pop %r10
  pop %r11
  pop %r12
  pop %r13
  pop %r14
  pop %r15
  popfq
  lea )" TRAP_STR(TRAP_FRAME_BYTES) R"((%rsp), %rsp
  ret
  .size host_trap_trampoline, .-host_trap_trampoline
)");

extern "C" void host_trap_trampoline();

namespace host::trap {

namespace {

static_assert(offsetof(TrapRegisters, rflags) + 8 == 392);

// Reads code bytes without faulting again, wherever the address points.
size_t ReadCode(uintptr_t address, uint8_t* out, size_t size) {
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  return got > 0 ? static_cast<size_t>(got) : 0;
}

size_t CodeBytes(uintptr_t rip, uint8_t* out) {
  // Inside an image's executable range the bytes are read in place (the loader maps
  // every executable page readable), which spares a system call per trapped access;
  // only an instruction that runs past the range's end needs the careful read.
  if (const AddressRange* text = FindTextRange(rip)) {
    const size_t direct = text->end - rip < kMaxInstructionBytes ? text->end - rip : kMaxInstructionBytes;
    std::memcpy(out, reinterpret_cast<const void*>(rip), direct);
    if (direct == kMaxInstructionBytes) return direct;
    return direct + ReadCode(rip + direct, out + direct, kMaxInstructionBytes - direct);
  }
  size_t got = ReadCode(rip, out, kMaxInstructionBytes);
  if (got == 0) {  // the instruction may end at the edge of its mapping
    for (got = 0; got < kMaxInstructionBytes && ReadCode(rip + got, out + got, 1) == 1; ++got) {
    }
  }
  return got;
}

bool DecodeFault(const siginfo_t* info, uintptr_t rip, TrapFrame* frame) {
  uint8_t code[kMaxInstructionBytes];
  const size_t available = CodeBytes(rip, code);
  const uintptr_t fault_address = reinterpret_cast<uintptr_t>(info->si_addr);
  *frame = TrapFrame{};
  frame->fault_rip = rip;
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

bool ServeDeviceAccess(const siginfo_t* info, ucontext_t* uc) {
  greg_t* gregs = uc->uc_mcontext.gregs;
  const uintptr_t rip = static_cast<uintptr_t>(gregs[REG_RIP]);
  if (FindImageText(rip) == nullptr) return false;
  TrapFrame frame;
  if (!DecodeFault(info, rip, &frame)) return false;
  const uintptr_t rsp = static_cast<uintptr_t>(gregs[REG_RSP]);
  auto* resume = reinterpret_cast<uint64_t*>(rsp - 8);
  auto* record = reinterpret_cast<TrapFrame*>(rsp - 8 - TRAP_FRAME_BYTES);
  *resume = rip + frame.access.length;
  std::memcpy(record, &frame, sizeof(frame));
  gregs[REG_RSP] = static_cast<greg_t>(reinterpret_cast<uintptr_t>(record));
  gregs[REG_RIP] = static_cast<greg_t>(reinterpret_cast<uintptr_t>(&host_trap_trampoline));
  return true;
}

// ---- The report of a fault nobody serves, built without allocating ----

class Report {
 public:
  Report& Text(const char* text) {
    while (*text != 0 && used_ + 1 < sizeof(buffer_)) buffer_[used_++] = *text++;
    return *this;
  }
  Report& Hex(uint64_t value, int min_digits = 1) {
    char digits[17];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while ((value != 0 || n < min_digits) && n < 16);
    Text("0x");
    while (n > 0 && used_ + 1 < sizeof(buffer_)) buffer_[used_++] = digits[--n];
    return *this;
  }
  Report& Byte(uint8_t value) {
    const char cell[3] = {"0123456789abcdef"[value >> 4], "0123456789abcdef"[value & 0xF], 0};
    return Text(cell);
  }
  void Write() const {
    size_t done = 0;
    while (done < used_) {
      const ssize_t n = write(STDERR_FILENO, buffer_ + done, used_ - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

 private:
  char buffer_[768];
  size_t used_ = 0;
};

const char* Reason(const siginfo_t* info, uintptr_t rip) {
  if (FindImageText(rip) == nullptr) return "raised outside the code of any loaded image";
  if (info->si_code == SI_KERNEL) return "a privileged instruction the platform does not emulate";
  if (!IsDeviceAddress(reinterpret_cast<uintptr_t>(info->si_addr))) {
    return "an access to an address that is no device register";
  }
  return "an access to a device register by an instruction the platform does not emulate";
}

void ReportUnserved(const siginfo_t* info, const ucontext_t* uc) {
  const uintptr_t rip = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  Report r;
  r.Text("host platform: fault not served: ").Text(Reason(info, rip)).Text("\n");
  r.Text("  signal ").Hex(static_cast<uint64_t>(info->si_signo)).Text(", code ").Hex(static_cast<uint32_t>(info->si_code));
  r.Text(", address ").Hex(reinterpret_cast<uintptr_t>(info->si_addr)).Text(", instruction at ").Hex(rip).Text("\n");
  uint8_t code[kMaxInstructionBytes];
  const size_t got = CodeBytes(rip, code);
  r.Text("  instruction bytes:");
  if (got == 0) r.Text(" (not readable)");
  for (size_t i = 0; i < got; ++i) r.Text(" ").Byte(code[i]);
  r.Text("\n");
  if (const ImageText* image = FindImage(rip)) {
    r.Text("  in image ").Text(image->name).Text(" at offset ").Hex(rip - image->image.begin).Text("\n");
  } else {
    r.Text("  not inside any loaded image\n");
  }
  r.Write();
}

void OnFault(int, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  if (g_execute_hook != nullptr && g_execute_hook(info, uc)) return;
  if (ServeDeviceAccess(info, uc)) return;
  ReportUnserved(info, uc);
  // Returning re-runs the instruction under the action in place before: by default
  // the process dies of the signal.
  sigaction(SIGSEGV, &g_previous, nullptr);
}

}  // namespace

void InstallFaultHandler() {
  if (g_installed) return;
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &g_previous);
  g_installed = true;
}

void SetExecuteFaultHook(ExecuteFaultHook hook) { g_execute_hook = hook; }
void SetBusProvider(DeviceBus* (*provider)()) { g_bus_provider = provider; }
uint64_t ServedAccesses() { return g_served; }

}  // namespace host::trap
