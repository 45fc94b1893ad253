// The key tester's report and the image's decoder give one answer: for every run of
// characters along both escape trees (each branch, each leaf, and each with a
// character after it that no table continues with) and a set of control sequences,
// under every key-set mask, the first key the report names (with its modifiers) is
// the first key the decoder delivers, a run the report calls unfinished leaves the
// decoder waiting, and one it calls dropped gives no key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/firmware/platform_exceptions.h"
#include "terminal/input/escape_tables.h"
#include "tests/fixture/terminal_input_fixture.h"
#include "tools/console/key_sets.h"

namespace {

constexpr char16_t kEsc = 0x1B;

// Every path of the tree from the table, as ESC and the characters after it: each
// entry's own path, and each with a character that ends it unmatched.
void CollectRuns(const ESCAPE_ENTRY* table, const std::u16string& prefix, std::vector<std::u16string>* out) {
  for (; table->MatchChar != 0; ++table) {
    const std::u16string path = prefix + static_cast<char16_t>(table->MatchChar);
    out->push_back(path);
    out->push_back(path + u'x');
    if (EscapeNextTable(table) != nullptr) CollectRuns(EscapeNextTable(table), path, out);
  }
}

class KeyReportAgreesTest : public TerminalInputTest {
 protected:
  // The first key the decoder delivers for the run, or none while it waits; a
  // pending run is then let time out, so that the next run starts idle.
  struct Outcome {
    bool key = false;
    TypedKey first{};
    UINT32 shift = 0;
    bool reset = false;
    bool waits = false;
  };
  Outcome Decode(TERMINAL_DEVICE* terminal, ScriptedPort& port, const std::u16string& run) {
    std::string bytes;
    for (char16_t c : run) bytes.push_back(static_cast<char>(c));
    port.Receive(bytes);
    Outcome outcome;
    EFI_KEY_DATA key{};
    outcome.reset = host::CatchSystemReset([&] {
                      outcome.key = terminal->SimpleInputEx.ReadKeyStrokeEx(&terminal->SimpleInputEx, &key) ==
                                    EFI_SUCCESS;
                    }).has_value();
    if (outcome.reset) platform().RestoreTpl(TPL_APPLICATION);
    outcome.first = {key.Key.ScanCode, key.Key.UnicodeChar};
    outcome.shift = key.KeyState.KeyShiftState;
    outcome.waits = terminal->EscapeNode != nullptr;
    ReadSettledKeys(terminal);
    return outcome;
  }
};

TEST_F(KeyReportAgreesTest, ReportAndDecoderGiveOneAnswer) {
  for (bool short_root : {true, false}) {
    // The tables' paths, and control sequences beyond them: modifier forms, replies a
    // terminal sends, forms that are none of these, cut short and too long to keep.
    std::vector<std::u16string> runs = {u"",       u"[1;5D",   u"[1;2P",  u"[3;6~",  u"[24;8~", u"O3Q",
                                        u"O3x",    u"[Z",      u"[1;9A",  u"[1;5",   u"[24;80R", u"[?1;2c",
                                        u"[1;5\x01", u"[200~", u"[12;34;56;78~", u"[1$", u"O2"};
    CollectRuns(short_root ? EscapeRootShort : EscapeRootBasic, u"", &runs);
    for (unsigned mask = 0; mask <= ALL_KEY_SETS; mask++) {
      ScriptedPort port;
      TERMINAL_DEVICE* terminal =
          AddTerminal(port.Interface(), {.key_set = static_cast<UINT8>(mask), .single_char_escapes = short_root});
      for (const std::u16string& after_esc : runs) {
        const std::u16string run = kEsc + after_esc;
        SCOPED_TRACE(testing::Message() << "mask " << mask << (short_root ? " short" : " basic") << " run "
                                        << testing::PrintToString(std::string(run.begin(), run.end())));
        console::DecodedKey report = console::DecodeFirstKey(run, short_root, static_cast<UINT8>(mask));
        const Outcome decoder = Decode(terminal, port, run);
        // A dropped sequence gives no key: the decoder's first is that of what follows.
        if (report.dropped && report.consumed < run.size()) {
          report = console::DecodeFirstKey(std::u16string_view(run).substr(report.consumed), short_root,
                                           static_cast<UINT8>(mask));
        }
        if (report.scan == SCAN_SYSTEM_RESET) {
          EXPECT_TRUE(decoder.reset);
        } else if (!report.complete || report.dropped) {
          EXPECT_FALSE(decoder.key || decoder.reset);
          EXPECT_EQ(decoder.waits, !report.complete);
        } else {
          ASSERT_TRUE(decoder.key);
          EXPECT_EQ(decoder.first, (TypedKey{report.scan, report.unicode}));
          EXPECT_EQ(decoder.shift, EFI_SHIFT_STATE_VALID | report.shift);
        }
      }
    }
  }
}

}  // namespace
