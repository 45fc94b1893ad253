#include "platform/pe_runtime/fault_handler.h"

#include <unistd.h>

#include <cstddef>

#include "platform/pe_runtime/access_decoder.h"
#include "platform/pe_runtime/device_windows.h"
#include "platform/pe_runtime/image_registry.h"

namespace host::pe_runtime {

namespace {

struct sigaction g_previous;
bool g_installed = false;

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
  const size_t got = ReadInstructionBytes(rip, code);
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
  if (ServeImageEntry(info, uc)) return;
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

}  // namespace host::pe_runtime
