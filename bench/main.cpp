// serial-console-bench: the console's figures on the host platform, in virtual time.
//
//   serial-console-bench wire          wire utilisation, bytes on the wire, repaints
//   serial-console-bench output SHAPE N  N lines of output in one shape, 80 (lines of
//                                      80 characters), 40 or 1 (one character per
//                                      call), for an instruction count
//   serial-console-bench repaint N     N repaints of a three-colour page (for an
//                                      instruction count)
//   serial-console-bench keys N        N typed keys (for an instruction count)
//   serial-console-bench trap IMAGE N  wall-clock cost of the PE image's entries and
//                                      trapped device accesses, over N calls
//   serial-console-bench line          the transmitter: LSR reads and line use of a
//                                      long write, write times at each line rate
//   serial-console-bench console-rate TOOL N ARGS...
//                                      the console tool's output rate over N Ctrl-R
//                                      repaints on COM1's pty (wall clock), the tool
//                                      run with --pty and ARGS (--image FILE)
//
// The instruction counts come from running output, repaint and keys under callgrind,
// collecting only inside MeasuredOutput, MeasuredRepaint and MeasuredKeys
// (scripts/bench.sh does that).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/console_rate.h"
#include "bench/console_stack.h"
#include "bench/line_figures.h"
#include "bench/trap_cost.h"
#include "bench/uart_kinds.h"
#include "bench/workloads.h"

namespace {

constexpr size_t kUtilisationLines = 200;
constexpr uint64_t kNsPerMs = 1'000'000;

struct WorkCase {
  const char* name;
  uint64_t work_ns;
};
const WorkCase kWork[] = {{"0", 0}, {"0.5", kNsPerMs / 2}, {"2", 2 * kNsPerMs}};

void PrintUtilisation() {
  for (const bench::UartCase& uart : bench::kUarts) {
    for (const WorkCase& work : kWork) {
      bench::ConsoleStack stack(uart.kind);
      if (!stack.Ready()) {
        std::printf("utilisation %s %s failed\n", uart.name, work.name);
        continue;
      }
      bench::WriteLines(stack, kUtilisationLines, work.work_ns);
      stack.Drain();
      // From the far end's byte times.
      std::printf("utilisation %s %s %.1f\n", uart.name, work.name,
                  bench::LineBusyPercent(stack.Line().Received(), stack.Uart().CharTimeNs()));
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
  // Measured on the second drawing, as a screen is usually drawn over an old one.
  draw(stack);
  stack.Drain();
  std::printf("bytes %s %zu %zu\n", name, stack.Line().Received().size(), content);
}

// The bytes a Ctrl-R repaint of a page sends, and the time from the first start
// bit to the last stop bit on the line, at `baud`.
void PrintRepaint(const char* name, size_t (*draw)(bench::ConsoleStack&), uint64_t baud) {
  bench::ConsoleStack stack(host::UartKind::Uart16550A);
  if (!stack.Ready()) {
    std::printf("repaint %s failed\n", name);
    return;
  }
  EFI_SERIAL_IO_PROTOCOL* io = stack.SerialIo();
  io->SetAttributes(io, baud, 0, 0, DefaultParity, 0, DefaultStopBits);
  const size_t content = draw(stack);
  stack.DrainLine();
  bench::Repaint(stack);
  stack.Drain();
  const auto& bytes = stack.Line().Received();
  const double seconds = bytes.empty() ? 0 : bench::LineSpanNs(bytes, stack.Uart().CharTimeNs()) / 1e9;
  std::printf("repaint %s %llu %zu %zu %.3f\n", name, static_cast<unsigned long long>(baud), bytes.size(), content,
              seconds);
}

// A menu drawn on a cleared screen, then drawn again over it with its highlight one
// row down.
size_t MenuThenMovedHighlight(bench::ConsoleStack& stack, bool moved) {
  return bench::RedrawMenu(stack, moved ? 3 : 2, !moved);
}

// Kept out of line so that callgrind can collect inside them alone.
__attribute__((noinline)) size_t MeasuredOutput(bench::ConsoleStack& stack, bench::OutputShape shape,
                                                size_t lines) {
  return bench::WriteShape(stack, shape, lines);
}
__attribute__((noinline)) void MeasuredRepaint(bench::ConsoleStack& stack, size_t repaints) {
  for (size_t i = 0; i < repaints; ++i) bench::Repaint(stack);
}
__attribute__((noinline)) size_t MeasuredKeys(bench::ConsoleStack& stack, size_t keys) {
  return bench::TypeKeys(stack, keys);
}

int Usage() {
  std::fprintf(stderr,
               "usage: serial-console-bench wire | output 80|40|1 LINES | repaint COUNT | keys COUNT | trap IMAGE "
               "CALLS | line | console-rate TOOL REPAINTS ARGS...\n");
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
    bool moved = false;
    PrintWireBytes("menu-highlight-moved", [&](bench::ConsoleStack& stack) {
      const size_t content = MenuThenMovedHighlight(stack, moved);
      moved = true;
      return content;
    });
    for (uint64_t baud : {115200u, 19200u}) {
      PrintRepaint("page", bench::WritePage, baud);
      PrintRepaint("coloured-page", bench::WriteColouredPage, baud);
      PrintRepaint("three-colour-page", bench::WriteThreeColourPage, baud);
    }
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
  if (mode == "line") {
    bench::PrintLineFigures();
    return 0;
  }
  if (mode == "console-rate" && argc >= 4) {
    bench::ConsoleRate rate;
    const std::vector<std::string> args(argv + 4, argv + argc);
    if (!bench::MeasureConsoleRate(argv[2], args, std::strtoul(argv[3], nullptr, 10), &rate)) {
      std::fprintf(stderr, "serial-console-bench: the console tool showed no repaint\n");
      return 1;
    }
    std::printf("console-rate bytes %zu seconds %.3f late %zu bytes_per_second %.0f\n", rate.bytes, rate.seconds,
                rate.late_bytes, static_cast<double>(rate.timed_bytes) / rate.seconds);
    return 0;
  }
  const bool output = mode == "output" && argc == 4;
  if (!output && ((mode != "keys" && mode != "repaint") || argc != 3)) return Usage();
  const size_t count = std::strtoul(argv[argc - 1], nullptr, 10);
  bench::ConsoleStack stack(host::UartKind::Uart16550A);
  if (!stack.Ready()) {
    std::fprintf(stderr, "serial-console-bench: the console did not start\n");
    return 1;
  }
  if (output) {
    const std::string shape = argv[2];
    if (shape != "80" && shape != "40" && shape != "1") return Usage();
    const bench::OutputShape kind = shape == "80"   ? bench::OutputShape::Lines80
                                    : shape == "40" ? bench::OutputShape::Lines40
                                                    : bench::OutputShape::CharPerCall;
    std::printf("characters %zu\n", MeasuredOutput(stack, kind, count));
  } else if (mode == "repaint") {
    const size_t content = bench::WriteThreeColourPage(stack);
    stack.DrainLine();
    MeasuredRepaint(stack, count);
    std::printf("repaints %zu content %zu\n", count, content);
  } else {
    std::printf("keys %zu\n", MeasuredKeys(stack, count));
  }
  return 0;
}
