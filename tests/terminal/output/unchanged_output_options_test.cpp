// With SKIP_UNCHANGED_OUTPUT built in: a menu drawn again to move its highlight
// sends only what changed while the shadow matches the terminal's screen, and the
// terminal shows the menu as drawn afresh; after anything that makes the shadow and
// the terminal part ways, everything is sent again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/build_options.h"
#include "platform/rendered_screen.h"
#include "tests/fixture/row_name.h"
#include "tests/fixture/terminal_fixture.h"

namespace {

static_assert(SKIP_UNCHANGED_OUTPUT != 0);

using row_names::PrintTo;

void Put(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out, const std::u16string& text) {
  out->OutputString(out, text.c_str());
}

// A boot menu as a setup browser draws it, over whatever is on the screen.
void DrawMenu(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out, int selected) {
  out->SetAttribute(out, 0x1F);
  out->SetCursorPosition(out, 30, 1);
  Put(out, u"Boot Manager Menu");
  for (int item = 0; item < 10; item++) {
    out->SetCursorPosition(out, 4, 3 + item);
    out->SetAttribute(out, item == selected ? 0x70 : 0x17);
    Put(out, u"Boot option " + std::u16string(1, static_cast<char16_t>(u'0' + item)) + u": UEFI device");
  }
  out->SetAttribute(out, 0x1F);
  out->SetCursorPosition(out, 0, 24);
  Put(out, u"Up/Down: select   Enter: boot   Esc: exit");
}

class UnchangedOutputTest : public TerminalTest {
 protected:
  // A terminal on `port` with the menu drawn on a cleared screen, highlight on item 2.
  TERMINAL_DEVICE* StartWithMenu(FakeSerialIo& port) {
    TERMINAL_DEVICE* t = StartTerminalOn(port.Io(), {.terminal_type = TerminalTypeVt100Plus});
    Out(t)->SetAttribute(Out(t), 0x07);
    Out(t)->ClearScreen(Out(t));
    DrawMenu(Out(t), 2);
    return t;
  }
};

TEST_F(UnchangedOutputTest, MovedHighlightSendsOnlyWhatChanged) {
  FakeSerialIo port;
  TERMINAL_DEVICE* t = StartWithMenu(port);
  const size_t first = port.Written().size();

  DrawMenu(Out(t), 3);

  const std::string redraw = port.WrittenText().substr(first);
  EXPECT_NE(redraw.find("Boot option 2"), std::string::npos);
  EXPECT_NE(redraw.find("Boot option 3"), std::string::npos);
  for (const char* unchanged : {"Boot option 5", "Boot Manager Menu", "Up/Down"}) {
    EXPECT_EQ(redraw.find(unchanged), std::string::npos) << unchanged;
  }

  // The far end shows what the same menu drawn on a cleared screen shows, and its
  // cursor is where firmware left it.
  host::RenderedScreen skipped(80, 25, false);
  skipped.Feed(port.WrittenText());
  const size_t afresh_from = port.Written().size();
  Out(t)->SetAttribute(Out(t), 0x07);
  Out(t)->ClearScreen(Out(t));
  DrawMenu(Out(t), 3);
  const std::string afresh_bytes = port.WrittenText().substr(afresh_from);
  host::RenderedScreen afresh(80, 25, false);
  afresh.Feed(afresh_bytes);
  EXPECT_LT(redraw.size(), afresh_bytes.size() * 2 / 3);
  EXPECT_EQ(skipped.FirstDifference(afresh), "");
  EXPECT_EQ(skipped.CursorRow(), afresh.CursorRow());
  EXPECT_EQ(skipped.CursorColumn(), afresh.CursorColumn());
  EXPECT_EQ(skipped.CursorColumn(), 41);
}

// A string whose start the terminal already shows and whose end differs: the start
// ("Boot option 5: U") is skipped with a cursor move, and the rest lands where it
// would have been drawn, over the longer text that was there.
TEST_F(UnchangedOutputTest, ChangedEndOfALineLandsInItsCells) {
  FakeSerialIo port;
  TERMINAL_DEVICE* t = StartWithMenu(port);
  const size_t first = port.Written().size();

  Out(t)->SetCursorPosition(Out(t), 4, 8);
  Out(t)->SetAttribute(Out(t), 0x17);
  Put(Out(t), u"Boot option 5: USB device");

  const std::string redraw = port.WrittenText().substr(first);
  EXPECT_EQ(redraw.find("Boot option 5"), std::string::npos) << redraw;
  EXPECT_NE(redraw.find("SB device"), std::string::npos) << redraw;
  host::RenderedScreen far_end(80, 25, false);
  far_end.Feed(port.WrittenText());
  EXPECT_EQ(far_end.RowText(8).substr(0, 40), "    Boot option 5: USB devicee          ");
  EXPECT_EQ(far_end.CursorRow(), 8);
  EXPECT_EQ(far_end.CursorColumn(), 29);
}

// A skip can leave the chunk of bytes waiting to go out nearly full: 246 bytes, then
// the 8-byte cursor move that replaces the unchanged run. The chunk goes out before
// the rest of the string is added to it, the string still goes out in chunks, and
// the far end shows it whole.
TEST_F(UnchangedOutputTest, ASkipThatFillsTheChunkSendsItFirst) {
  auto text = [](char16_t box, char16_t letter, char16_t tail) {
    std::u16string s(78, box);  // 234 bytes on a VT-UTF8 terminal
    s += u"\r\n";
    s += letter;
    s += std::u16string(3, box);
    s += u"UNCHANGED-TEXT-HERE";  // the run the redraw skips
    s += std::u16string(30, tail);
    return s;
  };
  auto draw = [&](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out, char16_t box, char16_t letter, char16_t tail) {
    out->SetCursorPosition(out, 0, 11);
    Put(out, text(box, letter, tail));
  };
  FakeSerialIo port;
  TERMINAL_DEVICE* t = StartTerminalOn(port.Io(), {.terminal_type = TerminalTypeVtUtf8});
  Out(t)->SetAttribute(Out(t), 0x07);
  Out(t)->ClearScreen(Out(t));
  draw(Out(t), u'\x2500', u'a', u'x');
  const size_t first = port.Written().size();
  const size_t calls = port.WriteCalls();

  draw(Out(t), u'\x2550', u'b', u'y');
  // The placing of the cursor; the chunk, sent once the skip's cursor move filled it;
  // the rest of the string.
  const std::vector<size_t> offered(port.Offered().begin() + static_cast<std::ptrdiff_t>(calls), port.Offered().end());
  EXPECT_EQ(offered, (std::vector<size_t>{7, 254, 30}));

  const std::string redraw = port.WrittenText().substr(first);
  EXPECT_EQ(redraw.find("UNCHANGED"), std::string::npos) << "the unchanged run is skipped";
  host::RenderedScreen skipped(80, 25, true);
  skipped.Feed(port.WrittenText());
  FakeSerialIo afresh_port;
  TERMINAL_DEVICE* afresh = StartTerminalOn(afresh_port.Io(), {.terminal_type = TerminalTypeVtUtf8});
  Out(afresh)->SetAttribute(Out(afresh), 0x07);
  Out(afresh)->ClearScreen(Out(afresh));
  draw(Out(afresh), u'\x2550', u'b', u'y');
  host::RenderedScreen expected(80, 25, true);
  expected.Feed(afresh_port.WrittenText());
  EXPECT_EQ(skipped.FirstDifference(expected), "");
}

struct AgreementCase {
  const char* name;
  // Done between the two drawings, through the terminal, its port or a second one.
  std::function<void(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out, FakeSerialIo& port, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* other)>
      between;
  bool skips;
};

class AgreementTest : public UnchangedOutputTest, public testing::WithParamInterface<AgreementCase> {};

TEST_P(AgreementTest, DecidesWhetherTheRedrawSkips) {
  FakeSerialIo port, other_port;
  TERMINAL_DEVICE* t = StartWithMenu(port);
  TERMINAL_DEVICE* other = StartTerminalOn(other_port.Io(), {.terminal_type = TerminalTypeVt100Plus});
  GetParam().between(Out(t), port, Out(other));
  const size_t first = port.Written().size();

  DrawMenu(Out(t), 3);

  const std::string redraw = port.WrittenText().substr(first);
  EXPECT_EQ(redraw.find("Boot option 5") == std::string::npos, GetParam().skips) << redraw;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgreementTest,
    testing::Values(
        AgreementCase{"NothingBetween", [](auto*, auto&, auto*) {}, true},
        AgreementCase{"LinesEndedByCrLf",
                      [](auto* out, auto&, auto*) {
                        out->SetCursorPosition(out, 0, 20);
                        Put(out, u"one\r\ntwo\r\n");
                      },
                      true},
        AgreementCase{"LastColumnThenText",
                      [](auto* out, auto&, auto*) {
                        out->SetCursorPosition(out, 79, 20);
                        Put(out, u"xy");
                      },
                      true},
        AgreementCase{"AttributeAndCursorMoves",
                      [](auto* out, auto&, auto*) {
                        out->SetAttribute(out, 0x4E);
                        out->SetCursorPosition(out, 10, 10);
                      },
                      true},
        AgreementCase{"AnotherTerminalWrote",
                      [](auto*, auto&, auto* other) {
                        other->SetCursorPosition(other, 0, 20);
                        Put(other, u"x");
                      },
                      false},
        AgreementCase{"Scrolled",
                      [](auto* out, auto&, auto*) {
                        out->SetCursorPosition(out, 0, 24);
                        Put(out, u"\n");
                      },
                      false},
        AgreementCase{"ControlCharacter", [](auto* out, auto&, auto*) { Put(out, u"\a"); }, false},
        AgreementCase{"Backspace",
                      [](auto* out, auto&, auto*) {
                        out->SetCursorPosition(out, 5, 20);
                        Put(out, u"\b");
                      },
                      false},
        AgreementCase{"CarriageReturnAfterTheLastColumn",
                      [](auto* out, auto&, auto*) {
                        out->SetCursorPosition(out, 79, 20);
                        Put(out, u"x\r");
                      },
                      false},
        AgreementCase{"PortDidNotTakeText",
                      [](auto* out, auto& port, auto*) {
                        port.Script({{EFI_DEVICE_ERROR, 0}});
                        Put(out, u"lost");
                      },
                      false},
        AgreementCase{"ClearedAgain",
                      [](auto* out, auto&, auto* other) {
                        Put(other, u"x");
                        out->ClearScreen(out);
                        DrawMenu(out, 2);
                      },
                      true}),
    RowName());

}  // namespace
