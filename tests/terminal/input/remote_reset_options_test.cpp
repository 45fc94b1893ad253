// Built without the remote reset, ESC R ESC r ESC R is six ordinary keys in every
// key set and with either root, whoever decodes it: a reader, or the terminal's own
// timers while nobody reads.
#include <vector>

#include "core/build_options.h"
#include "platform/firmware/platform.h"
#include "tests/fixture/terminal_input_fixture.h"

namespace {

static_assert(REMOTE_RESET_SEQUENCE == 0);

constexpr char kResetSequence[] = "\x1bR\x1br\x1bR";
const std::vector<TypedKey> kResetSequenceKeys = {kEscKey, Char(u'R'), kEscKey, Char(u'r'), kEscKey, Char(u'R')};

using RemoteResetOffTest = TerminalInputTest;

TEST_F(RemoteResetOffTest, ResetSequenceDecodesAsItsKeys) {
  for (bool short_root : {true, false}) {
    for (UINT8 key_set : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x3F, 0x50, 0x7F}) {
      SCOPED_TRACE(testing::Message() << "key set " << int(key_set) << (short_root ? " short" : " basic"));
      TERMINAL_DEVICE* terminal = AddTerminalOnPort(0, {.key_set = key_set, .single_char_escapes = short_root});
      Line(0).Send(kResetSequence);
      EXPECT_EQ(ReadSettledKeys(terminal), kResetSequenceKeys);
    }
  }
  EXPECT_EQ(platform().ResetCount(), 0u);
}

// The key-notification timer decodes what arrives while nobody reads; the keys wait
// in the queue.
TEST_F(RemoteResetOffTest, ResetSequenceWithNobodyReading) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0);
  Line(0).Send(kResetSequence);
  Advance(2000 * kMs);
  EXPECT_EQ(platform().ResetCount(), 0u);
  EXPECT_EQ(terminal->EscapeNode, nullptr);
  EXPECT_EQ(ReadReadyKeys(terminal), kResetSequenceKeys);
}

}  // namespace
