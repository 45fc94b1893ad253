// UCS-2 strings and the other text output members in any order and with any
// arguments (output_scenario.h), without a repaint: see screen_repaint for that.
#include "tests/fuzz/text_output/output_scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  fuzz::Run([&](fuzz::FuzzMachine& m) { fuzz_output::Scenario(m, in, false).Run(); });
  return 0;
}
