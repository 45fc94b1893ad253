// The serial I/O scenario (serial_io_scenario.h) with the far end dropping and
// raising CTS and the transmitter stalling and coming back: writes that wait out
// their budget, the latches and the recovery timer. The image is built with
// SHORT_SERIAL_WAITS (cmake/fuzz.cmake): a wait gives up after 100 polls instead of
// 100,000, so that a timed-out wait costs what an ordinary write costs; the line
// drains at once, so a working transmitter never comes near that budget.
#include "tests/fuzz/serial_io/serial_io_scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  fuzz::Run([&](fuzz::FuzzMachine& m) { fuzz_serial_io::Scenario(m, in, true).Run(); }, fuzz::LineSpeed::kDrainsAtOnce);
  return 0;
}
