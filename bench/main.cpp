// serial-console-bench: the console's figures on the host platform, in virtual time.
//
//   serial-console-bench wire          wire utilisation and bytes on the wire
//   serial-console-bench output N      N lines of bulk output (for an instruction count)
//   serial-console-bench keys N        N typed keys (for an instruction count)
//   serial-console-bench trap IMAGE N  wall-clock cost of the PE image's entries and
//                                      trapped device accesses, over N calls
//
// The instruction counts come from running the last two under callgrind, collecting
// only inside MeasuredOutput and MeasuredKeys (scripts/bench.sh does that).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/console_stack.h"
#include "bench/trap_cost.h"
#include "bench/workloads.h"

namespace {

constexpr size_t kUtilisationLines = 200;
constexpr uint64_t kNsPerMs = 1'000'000;

struct UartCase {
  const char* name;
  host::UartKind kind;
};
const UartCase kUarts[] = {
    {"16550A", host::UartKind::Uart16550A},
    {"16450", host::UartKind::Uart16450},
};

struct WorkCase {
  const char* name;
  uint64_t work_ns;
};
const WorkCase kWork[] = {{"0", 0}, {"0.5", kNsPerMs / 2}, {"2", 2 * kNsPerMs}};

void PrintUtilisation() {
  for (const UartCase& uart : kUarts) {
    for (const WorkCase& work : kWork) {
      bench::ConsoleStack stack(uart.kind);
      if (!stack.Ready()) {
        std::printf("utilisation %s %s failed\n", uart.name, work.name);
        continue;
      }
      bench::WriteLines(stack, kUtilisationLines, work.work_ns);
      host::Uart16550& chip = stack.Uart();
      for (int i = 0; i < 64 && chip.TransmitterPending() != 0; ++i) stack.Platform().AdvanceTime(chip.CharTimeNs());
      // Share of the time from the first byte's start bit to the last byte's stop
      // bit in which the line carried a byte, from the far end's byte times.
      const auto& bytes = stack.Line().Received();
      const uint64_t char_ns = chip.CharTimeNs();
      const uint64_t span = bytes.back().time_ns - bytes.front().time_ns + char_ns;
      std::printf("utilisation %s %s %.1f\n", uart.name, work.name, 100.0 * bytes.size() * char_ns / span);
    }
  }
}

template <typename Draw>
void PrintWireBytes(const char* name, Draw draw) {
  bench::ConsoleStack stack(host::UartKind::Uart16550A);
  if (!stack.Ready()) {
    std::printf("bytes %s failed\n", name);
    return;
  }
  const size_t content = draw(stack);
  stack.DrainLine();
  stack.Line().ClearReceived();
  // Measured on the second drawing, as a screen is usually drawn over an old one.
  draw(stack);
  host::Uart16550& chip = stack.Uart();
  for (int i = 0; i < 64 && chip.TransmitterPending() != 0; ++i) stack.Platform().AdvanceTime(chip.CharTimeNs());
  std::printf("bytes %s %zu %zu\n", name, stack.Line().Received().size(), content);
}

// Kept out of line so that callgrind can collect inside them alone.
__attribute__((noinline)) void MeasuredOutput(bench::ConsoleStack& stack, size_t lines) {
  bench::WriteLines(stack, lines, 0);
}
__attribute__((noinline)) size_t MeasuredKeys(bench::ConsoleStack& stack, size_t keys) {
  return bench::TypeKeys(stack, keys);
}

int Usage() {
  std::fprintf(stderr, "usage: serial-console-bench wire | output LINES | keys COUNT | trap IMAGE CALLS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  if (mode == "wire") {
    PrintUtilisation();
    PrintWireBytes("page", bench::WritePage);
    PrintWireBytes("coloured-page", bench::WriteColouredPage);
    PrintWireBytes("menu", [](bench::ConsoleStack& stack) { return bench::RedrawMenu(stack, 2); });
    return 0;
  }
  if (mode == "trap" && argc == 4) {
    bench::TrapCost cost;
    if (!bench::MeasureTrapCost(argv[2], std::strtoul(argv[3], nullptr, 10), &cost)) {
      std::fprintf(stderr, "serial-console-bench: the PE image did not run\n");
      return 1;
    }
    std::printf("trap entry_ns %.0f access_ns %.0f accesses_per_call %.1f\n", cost.entry_ns, cost.access_ns,
                cost.accesses_per_call);
    return 0;
  }
  if ((mode != "output" && mode != "keys") || argc != 3) return Usage();
  const size_t count = std::strtoul(argv[2], nullptr, 10);
  bench::ConsoleStack stack(host::UartKind::Uart16550A);
  if (!stack.Ready()) {
    std::fprintf(stderr, "serial-console-bench: the console did not start\n");
    return 1;
  }
  if (mode == "output") {
    MeasuredOutput(stack, count);
    std::printf("characters %zu\n", count * bench::kLineBytes);
  } else {
    std::printf("keys %zu\n", MeasuredKeys(stack, count));
  }
  return 0;
}
