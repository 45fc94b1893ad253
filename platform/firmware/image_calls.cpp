#include "platform/firmware/image_calls.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/hardware/trap/fault_handler.h"
#include "platform/hardware/trap/image_text.h"

namespace host {

namespace {

constexpr size_t kMaxDepth = 64;
constexpr size_t kSavedXmm = 10;  // xmm6..xmm15, preserved across a Microsoft x64 call
constexpr size_t kFirstSavedXmm = 6;

// One active way into image code. For a call caught at the image's first
// instruction: the registers a Microsoft x64 callee must preserve, the slot of the
// return address and the address itself. For a nested call: its setjmp buffer.
struct Boundary {
  uint64_t rbx, rbp, rdi, rsi, r12, r13, r14, r15;
  uint8_t xmm[kSavedXmm][16];
  uint64_t rsp;
  uint64_t return_address;
  std::jmp_buf* nested;
};
// The assembly below depends on these offsets.
static_assert(offsetof(Boundary, rdi) == 16);
static_assert(offsetof(Boundary, r12) == 32);
static_assert(offsetof(Boundary, xmm) == 64);
static_assert(offsetof(Boundary, rsp) == 224);
static_assert(offsetof(Boundary, return_address) == 232);

Boundary g_stack[kMaxDepth];
size_t g_depth = 0;
bool g_executable = false;
std::exception_ptr g_pending;

void SetExecutable(bool on) {
  trap::ForEachImage([on](const trap::ImageText& image) {
    for (size_t i = 0; i < image.text_count; ++i) {
      mprotect(reinterpret_cast<void*>(image.text[i].begin), image.text[i].end - image.text[i].begin,
               image.text_protection[i] | (on ? PROT_EXEC : 0));
    }
  });
  g_executable = on;
}

void Fatal(const char* message) {
  const ssize_t ignored = write(STDERR_FILENO, message, std::strlen(message));
  (void)ignored;
  std::abort();
}

Boundary& Push() {
  if (g_depth == kMaxDepth) Fatal("host platform: image calls nested too deep\n");
  return g_stack[g_depth++];
}

std::exception_ptr TakePending() {
  std::exception_ptr e = std::move(g_pending);
  g_pending = nullptr;
  return e;
}

}  // namespace

}  // namespace host

extern "C" void host_image_return_gate();
extern "C" [[noreturn]] void host_image_escape(const host::Boundary* boundary);

// The image returned to the host caller caught at its entry: drop the boundary and
// give the gate the caller's real return address.
extern "C" __attribute__((used)) uint64_t host_image_leave() {
  using namespace host;
  const Boundary& b = g_stack[--g_depth];
  if (g_depth == 0) SetExecutable(false);
  return b.return_address;
}

// Reached from host_image_escape as though the host caller had called this in place
// of the image function: its return address is the caller's, so the exception
// thrown here unwinds into the caller as if the image function had thrown it.
extern "C" [[noreturn]] __attribute__((used, noinline)) void host_image_escape_landing() {
  using namespace host;
  --g_depth;
  if (g_depth == 0) SetExecutable(false);
  std::rethrow_exception(TakePending());
}

// The gate preserves the return value and what a Microsoft x64 callee must keep
// (rdi, rsi, xmm6..xmm15), which the host routine it calls may change.
asm(R"(
  .text
  .globl host_image_return_gate
  .type host_image_return_gate, @function
host_image_return_gate:
  sub $8, %rsp
  push %rax
  push %rdx
  push %rdi
  push %rsi
  sub $184, %rsp
  movdqu %xmm0, 0(%rsp)
  movdqu %xmm6, 16(%rsp)
  movdqu %xmm7, 32(%rsp)
  movdqu %xmm8, 48(%rsp)
  movdqu %xmm9, 64(%rsp)
  movdqu %xmm10, 80(%rsp)
  movdqu %xmm11, 96(%rsp)
  movdqu %xmm12, 112(%rsp)
  movdqu %xmm13, 128(%rsp)
  movdqu %xmm14, 144(%rsp)
  movdqu %xmm15, 160(%rsp)
  call host_image_leave@PLT
  mov %rax, 216(%rsp)
  movdqu 0(%rsp), %xmm0
  movdqu 16(%rsp), %xmm6
  movdqu 32(%rsp), %xmm7
  movdqu 48(%rsp), %xmm8
  movdqu 64(%rsp), %xmm9
  movdqu 80(%rsp), %xmm10
  movdqu 96(%rsp), %xmm11
  movdqu 112(%rsp), %xmm12
  movdqu 128(%rsp), %xmm13
  movdqu 144(%rsp), %xmm14
  movdqu 160(%rsp), %xmm15
  add $184, %rsp
  pop %rsi
  pop %rdi
  pop %rdx
  pop %rax
  ret
  .size host_image_return_gate, .-host_image_return_gate

  .globl host_image_escape
  .type host_image_escape, @function
host_image_escape:
  mov 224(%rdi), %rsp
  mov 232(%rdi), %rax
  mov %rax, (%rsp)
  movdqu 64(%rdi), %xmm6
  movdqu 80(%rdi), %xmm7
  movdqu 96(%rdi), %xmm8
  movdqu 112(%rdi), %xmm9
  movdqu 128(%rdi), %xmm10
  movdqu 144(%rdi), %xmm11
  movdqu 160(%rdi), %xmm12
  movdqu 176(%rdi), %xmm13
  movdqu 192(%rdi), %xmm14
  movdqu 208(%rdi), %xmm15
  mov 0(%rdi), %rbx
  mov 8(%rdi), %rbp
  mov 24(%rdi), %rsi
  mov 32(%rdi), %r12
  mov 40(%rdi), %r13
  mov 48(%rdi), %r14
  mov 56(%rdi), %r15
  mov 16(%rdi), %rdi
  jmp host_image_escape_landing@PLT
  .size host_image_escape, .-host_image_escape
)");

namespace host {

namespace {

// A host call into image code while none is active: caught at the first instruction.
bool OnExecuteFault(const siginfo_t* info, ucontext_t* uc) {
  greg_t* gregs = uc->uc_mcontext.gregs;
  const uintptr_t rip = static_cast<uintptr_t>(gregs[REG_RIP]);
  if (info->si_code != SEGV_ACCERR || reinterpret_cast<uintptr_t>(info->si_addr) != rip) return false;
  if (trap::FindImageText(rip) == nullptr || g_depth != 0 || g_executable) return false;
  Boundary& b = Push();
  b.rbx = static_cast<uint64_t>(gregs[REG_RBX]);
  b.rbp = static_cast<uint64_t>(gregs[REG_RBP]);
  b.rdi = static_cast<uint64_t>(gregs[REG_RDI]);
  b.rsi = static_cast<uint64_t>(gregs[REG_RSI]);
  b.r12 = static_cast<uint64_t>(gregs[REG_R12]);
  b.r13 = static_cast<uint64_t>(gregs[REG_R13]);
  b.r14 = static_cast<uint64_t>(gregs[REG_R14]);
  b.r15 = static_cast<uint64_t>(gregs[REG_R15]);
  for (size_t i = 0; i < kSavedXmm; ++i) {
    std::memcpy(b.xmm[i], uc->uc_mcontext.fpregs->_xmm[kFirstSavedXmm + i].element, 16);
  }
  b.rsp = static_cast<uint64_t>(gregs[REG_RSP]);
  auto* slot = reinterpret_cast<uint64_t*>(b.rsp);
  b.return_address = *slot;
  b.nested = nullptr;
  *slot = reinterpret_cast<uint64_t>(&host_image_return_gate);
  SetExecutable(true);
  return true;
}

}  // namespace

void EnableImageCalls() {
  trap::SetExecuteFaultHook(OnExecuteFault);
  trap::InstallFaultHandler();
}

bool IsImageCode(const void* address) {
  return trap::FindImageText(reinterpret_cast<uintptr_t>(address)) != nullptr;
}

size_t ImageCallDepth() { return g_depth; }

void RunNestedImageCall(void (*call)(void*), void* context) {
  std::jmp_buf jump;
  Boundary& b = Push();
  b.nested = &jump;
  if (setjmp(jump) == 0) {
    call(context);
    --g_depth;
    return;
  }
  --g_depth;
  std::rethrow_exception(TakePending());
}

void EscapeToHost(std::exception_ptr exception) {
  if (g_depth == 0) Fatal("host platform: an exception left a service called by image code with no boundary to return to\n");
  g_pending = std::move(exception);
  const Boundary& top = g_stack[g_depth - 1];
  if (top.nested != nullptr) std::longjmp(*top.nested, 1);
  host_image_escape(&top);
}

}  // namespace host
