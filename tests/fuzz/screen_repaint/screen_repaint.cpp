// The text output scenario (output_scenario.h) ended by a repaint: the far end of
// the last terminal types Ctrl-R, and every terminal is drawn again from the shared
// shadow screen in its own mode and type. A repaint draws every cell of every screen
// (2,000 to 3,100 cursor sequences a terminal), so this target runs at a fraction of
// the others' rate; the text output target covers the same calls without it.
#include "tests/fuzz/text_output/output_scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  fuzz::Run([&](fuzz::FuzzMachine& m) { fuzz_output::Scenario(m, in, true).Run(); });
  return 0;
}
