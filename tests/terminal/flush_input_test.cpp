// Terminal input received but not yet decoded is dropped when the boot manager is
// about to boot, when the image is built to do so; keys already decoded stay.
#include <gtest/gtest.h>

#include "terminal/terminal_driver.h"
#include "tests/fixture/stack_fixture.h"

namespace {

class FlushInput : public StackTest {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    StoreSetup();
    InstallDebuggerPort();
    ASSERT_EQ(ConnectDebuggerPort(), EFI_SUCCESS);
    terminal_ = TerminalOn(debugger().Handle()).value();
    // "a" is decoded and queued by the wait event's check; "b" and "c" wait in the rings.
    debugger().Send("abc");
    ASSERT_EQ(bs()->CheckEvent(terminal_.input->WaitForKey), EFI_SUCCESS);
  }
  // Every character the terminal still hands out.
  std::u16string ReadAll() {
    std::u16string text;
    while (std::optional<EFI_INPUT_KEY> key = ReadKey(terminal_.input, 0)) text += key->UnicodeChar;
    return text;
  }
  TerminalChild terminal_;
};

using FlushInputForms = BothForms<FlushInput>;
INSTANTIATE_BOTH_FORMS(FlushInputForms);

TEST_F(FlushInput, DropsWhatTheRingsHoldAndKeepsQueuedKeys) {
  EFI_EVENT event = nullptr;
  ASSERT_EQ(bs()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, FlushTerminalInput, nullptr, &event), EFI_SUCCESS);
  ASSERT_EQ(bs()->SignalEvent(event), EFI_SUCCESS);
  EXPECT_EQ(ReadAll(), u"a");
  const TERMINAL_DEVICE* record = terminal_.Record();
  EXPECT_EQ(record->RawHead, record->RawTail);
  EXPECT_EQ(record->CharHead, record->CharTail);
  EXPECT_EQ(bs()->CheckEvent(event), EFI_INVALID_PARAMETER) << "the notification closes its own event";
}

// The shipped image registers no ReadyToBoot flush.
TEST_P(FlushInputForms, ReadyToBootKeepsInputInTheShippedImage) {
  platform().SignalReadyToBoot();
  EXPECT_EQ(ReadAll(), u"abc");
}

}  // namespace
