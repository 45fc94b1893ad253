// With the ReadyToBoot flush built in, the boot manager's ReadyToBoot signal drops
// undecoded terminal input, once.
#include <gtest/gtest.h>

#include "core/build_options.h"
#include "tests/fixture/stack_fixture.h"

namespace {

static_assert(FLUSH_INPUT_ON_READY_TO_BOOT != 0);

TEST_F(StackTest, ReadyToBootDropsUndecodedInputOnce) {
  StoreSetup();
  InstallDebuggerPort();
  ASSERT_EQ(ConnectDebuggerPort(), EFI_SUCCESS);
  TerminalChild t = TerminalOn(debugger().Handle()).value();
  debugger().Send("abc");
  ASSERT_EQ(bs()->CheckEvent(t.input->WaitForKey), EFI_SUCCESS);

  const size_t events = platform().LiveEventCount();
  platform().SignalReadyToBoot();
  EXPECT_EQ(platform().LiveEventCount(), events - 1) << "the flush closes its event";
  EXPECT_EQ(ReadKey(t.input, 0)->UnicodeChar, u'a');
  EXPECT_FALSE(ReadKey(t.input, 0).has_value());

  // A second boot attempt flushes nothing.
  debugger().Send("d");
  ASSERT_EQ(bs()->CheckEvent(t.input->WaitForKey), EFI_SUCCESS);
  debugger().Send("e");
  platform().SignalReadyToBoot();
  EXPECT_EQ(ReadKey(t.input, 0)->UnicodeChar, u'd');
  EXPECT_EQ(ReadKey(t.input, 0)->UnicodeChar, u'e');
}

}  // namespace
