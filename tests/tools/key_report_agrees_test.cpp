// The key tester's report and the image's decoder give one answer: for every run of
// characters along both escape trees (each branch, each leaf, and each with a
// character after it that no table continues with), under every key-set mask, the
// first key the report names is the first key the decoder delivers, and a run the
// report calls unfinished leaves the decoder waiting.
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
    bool reset = false;
  };
  Outcome Decode(TERMINAL_DEVICE* terminal, ScriptedPort& port, const std::u16string& run) {
    std::string bytes;
    for (char16_t c : run) bytes.push_back(static_cast<char>(c));
    port.Receive(bytes);
    Outcome outcome;
    std::vector<TypedKey> keys;
    outcome.reset = host::CatchSystemReset([&] { keys = ReadReadyKeys(terminal); }).has_value();
    if (outcome.reset) platform().RestoreTpl(TPL_APPLICATION);
    if (!keys.empty()) outcome = {true, keys.front(), false};
    ReadSettledKeys(terminal);
    return outcome;
  }
};

TEST_F(KeyReportAgreesTest, ReportAndDecoderGiveOneAnswer) {
  for (bool short_root : {true, false}) {
    std::vector<std::u16string> runs = {u""};
    CollectRuns(short_root ? EscapeRootShort : EscapeRootBasic, u"", &runs);
    for (unsigned mask = 0; mask <= ALL_KEY_SETS; mask++) {
      ScriptedPort port;
      TERMINAL_DEVICE* terminal =
          AddTerminal(port.Interface(), {.key_set = static_cast<UINT8>(mask), .single_char_escapes = short_root});
      for (const std::u16string& after_esc : runs) {
        const std::u16string run = kEsc + after_esc;
        SCOPED_TRACE(testing::Message() << "mask " << mask << (short_root ? " short" : " basic") << " run "
                                        << testing::PrintToString(std::string(run.begin(), run.end())));
        const console::DecodedKey report = console::DecodeFirstKey(run, short_root, static_cast<UINT8>(mask));
        const Outcome decoder = Decode(terminal, port, run);
        if (report.scan == SCAN_SYSTEM_RESET) {
          EXPECT_TRUE(decoder.reset);
        } else if (!report.complete) {
          EXPECT_FALSE(decoder.key || decoder.reset);
        } else {
          ASSERT_TRUE(decoder.key);
          EXPECT_EQ(decoder.first, (TypedKey{report.scan, report.unicode}));
        }
      }
    }
  }
}

}  // namespace
