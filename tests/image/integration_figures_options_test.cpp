// The boot-time cost of a terminal start in the build with options, whose
// unusable-port probe adds the DTR toggle step (SERIAL_DTR_PROBE), measured in
// virtual time as the shipped build's is (integration_figures_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>

#include "core/build_options.h"
#include "tests/fixture/stack_fixture.h"

namespace {

class IntegrationFiguresOptions : public StackTest {};

TEST_F(IntegrationFiguresOptions, TerminalStartStallsWithTheDtrProbe) {
  ASSERT_NE(SERIAL_DTR_PROBE, 0);
  BuildMachine({Com1()});
  StoreSetup();
  EFI_HANDLE serial = ConnectSerialOnly(0);
  ASSERT_NE(serial, nullptr);
  const uint64_t start = platform().NowNs();
  ASSERT_EQ(bs()->ConnectController(serial, nullptr, nullptr, TRUE), EFI_SUCCESS);
  const uint64_t elapsed = platform().NowNs() - start;
  ASSERT_TRUE(Terminal(0).has_value());
  std::printf("[ figure   ] Terminal driver Start with SERIAL_DTR_PROBE=1, COM1: %.3f ms of Stall\n",
              static_cast<double>(elapsed) / 1e6);
  EXPECT_LT(elapsed, 100'000'000u);
}

}  // namespace
