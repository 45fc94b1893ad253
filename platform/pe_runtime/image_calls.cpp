#include "platform/pe_runtime/image_calls.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/pe_runtime/fault_handler.h"
#include "platform/pe_runtime/image_registry.h"
#include "platform/pe_runtime/trampolines.h"

namespace host {

namespace {

using pe_runtime::Boundary;
using pe_runtime::kFirstSavedXmm;
using pe_runtime::kSavedXmm;

constexpr size_t kMaxDepth = 64;
Boundary g_stack[kMaxDepth];
size_t g_depth = 0;
bool g_executable = false;
std::exception_ptr g_pending;

void SetExecutable(bool on) {
  pe_runtime::ForEachImage([on](const pe_runtime::ImageText& image) {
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

namespace host {

// A host call into image code while none is active: caught at the first instruction.
bool pe_runtime::ServeImageEntry(const siginfo_t* info, ucontext_t* uc) {
  greg_t* gregs = uc->uc_mcontext.gregs;
  const uintptr_t rip = static_cast<uintptr_t>(gregs[REG_RIP]);
  if (info->si_code != SEGV_ACCERR || reinterpret_cast<uintptr_t>(info->si_addr) != rip) return false;
  if (pe_runtime::FindImageText(rip) == nullptr || g_depth != 0 || g_executable) return false;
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

void EnableImageCalls() { pe_runtime::InstallFaultHandler(); }

bool IsImageCode(const void* address) {
  return pe_runtime::FindImageText(reinterpret_cast<uintptr_t>(address)) != nullptr;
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
