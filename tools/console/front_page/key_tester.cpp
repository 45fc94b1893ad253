// The key tester: every key as the firmware receives it. The latest key in full (the
// bytes that came over the line, the key record's fields, the EFI_KEY position and
// PS/2 code, and the key sets that would have made something else of those bytes),
// and a list of the keys before it. Keys that come faster than the page is drawn
// (a paste) are all taken first and the page drawn once for them. Two Esc keys in a
// row leave.
#include <algorithm>
#include <cstdio>
#include <deque>

#include "include/uefi/simple_text_in.h"
#include "tools/console/front_page/front_page.h"
#include "tools/console/front_page/key_input.h"
#include "tools/console/front_page/screen.h"
#include "tools/console/front_page/setup_access.h"
#include "tools/console/key_sets.h"
#include "tools/console/options.h"

namespace console {

namespace {

constexpr UINTN kDetailRow = 5;
constexpr UINTN kHistoryRow = 14;
constexpr UINTN kLabelColumn = 4;
constexpr UINTN kValueColumn = 22;

// The format must take exactly one unsigned value. The longest one used here, "0x%08X", gives 10
// characters and fits.
std::string Hex(const char* format, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string SpacedHex(const std::string& bytes) {
  if (bytes.empty()) return "(not seen on the line)";
  std::string out;
  // Unsigned, because a plain char may be signed: 0x9B would then widen to a negative value and
  // print as FFFFFF9B.
  for (unsigned char b : bytes) out += Hex(out.empty() ? "%02X" : " %02X", b);
  return out;
}

// "0x08 Esc", "0x40 Esc", "0x20 Page Up" as "Esc in 0x08 0x40; Page Up in 0x20".
std::string Grouped(const std::vector<std::string>& sets) {
  // A vector searched in order, not a map, so that the keys come out in the order the sets first
  // named them.
  std::vector<std::pair<std::string, std::string>> by_key;
  for (const std::string& s : sets) {
    // Splits at the first space only, so "0x20 Page Up" gives the mask "0x20" and the whole name
    // "Page Up".
    const std::string mask = s.substr(0, s.find(' '));
    const std::string key = s.substr(s.find(' ') + 1);
    auto it = std::find_if(by_key.begin(), by_key.end(), [&](const auto& k) { return k.first == key; });
    if (it == by_key.end()) {
      by_key.emplace_back(key, mask);
    } else {
      it->second += " " + mask;
    }
  }
  if (by_key.empty()) return "none decodes it otherwise";
  std::string out;
  for (const auto& [key, masks] : by_key) out += (out.empty() ? "" : "; ") + key + " in " + masks;
  return out;
}

// One label per row, in the same order as the values in DrawDetail; a change to one list needs the
// same change in the other. The nine rows run from 5 to 13, right above the history's heading on
// row 14.
constexpr const char* kDetailLabels[] = {"Key:",           "Bytes:",     "ScanCode:",  "UnicodeChar:",
                                         "KeyShiftState:", "KeyToggleState:", "EfiKey:", "PS/2 code:",
                                         "Other key sets:"};

void DrawLabels(Screen& screen) {
  UINTN row = kDetailRow;
  for (const char* label : kDetailLabels) screen.Text(kLabelColumn, row++, kDim, label);
}

void DrawDetail(Screen& screen, const KeyReport& r, const Console& console, size_t count) {
  const KEY_POSITION_DATA& d = r.data;
  const std::string values[] = {
      KeyName(d.Key.ScanCode, d.Key.UnicodeChar, d.KeyState.KeyShiftState) + "   (COM" +
          std::to_string(console.port + 1) + ", key " + std::to_string(count) + ")",
      SpacedHex(r.bytes),
      Hex("0x%04X", d.Key.ScanCode),
      Hex("0x%04X", d.Key.UnicodeChar),
      Hex("0x%08X", d.KeyState.KeyShiftState),
      Hex("0x%02X", d.KeyState.KeyToggleState),
      d.EfiKeyValid ? std::to_string(d.EfiKey) : "none",
      d.Ps2ScanCodeValid ? Hex("0x%02X", d.Ps2ScanCode) : "none",
      Grouped(r.other_sets),
  };
  UINTN row = kDetailRow;
  // Value and not Text, so that a shorter value wipes the tail of the one the previous key left on
  // that row.
  for (const std::string& value : values) screen.Value(kValueColumn, row++, kNormal, value);
}

void DrawHistory(Screen& screen, const std::deque<std::string>& history) {
  screen.Text(kLabelColumn, kHistoryRow, kTitle, "Keys so far, latest first:");
  UINTN row = kHistoryRow + 1;
  // Every line is drawn again because a new key moves the older ones down a row. Value pads each
  // one over whatever longer line stood there before.
  for (const std::string& line : history) {
    if (row > screen.Bottom()) break;
    screen.Value(kLabelColumn, row++, kDim, line);
  }
}

std::string KeySetLine(const std::optional<SetupData>& setup, const std::vector<Console>& consoles) {
  std::string line = "Key set:";
  for (const Console& c : consoles) {
    const DecodeSettings d = DecodingOf(setup, c.port);
    line += " COM" + std::to_string(c.port + 1) + " " + Hex("0x%02X", d.key_set) +
            (d.short_root ? "" : " (no single-character escape keys)");
  }
  return line;
}

}  // namespace

void KeyTesterPage(const FrontPageContext& context, KeyInput& keys) {
  Screen screen(context.st);
  screen.Page("Key Tester", "Press any key; Esc twice in a row goes back.  Ctrl-R repaints every terminal.");
  const std::optional<SetupData> setup = ReadSetup(context.st->RuntimeServices);
  screen.Text(kLabelColumn, 3, kNormal, KeySetLine(setup, context.consoles));
  DrawLabels(screen);
  screen.Value(kValueColumn, kDetailRow, kDim, "(waiting for a key)");
  std::deque<std::string> history;
  bool last_was_esc = false;
  size_t count = 0;
  for (;;) {
    KeyReport report;
    const Console* from = nullptr;
    for (std::optional<KeyEvent> key = keys.Next(); key; key = keys.Waiting()) {
      std::string scratch;
      std::string& pending = context.sent != nullptr && key->console->port < context.sent->size()
                                 ? (*context.sent)[key->console->port]
                                 : scratch;
      report = MatchKey(pending, key->data, DecodingOf(setup, key->console->port));
      from = key->console;
      ++count;
      if (last_was_esc && key->Is(SCAN_ESC)) return;
      last_was_esc = key->Is(SCAN_ESC);
      history.push_front(KeyName(key->data.Key.ScanCode, key->data.Key.UnicodeChar,
                                 key->data.KeyState.KeyShiftState) +
                         "  " + SpacedHex(report.bytes));
      if (history.size() > screen.Bottom() - kHistoryRow) history.pop_back();
    }
    DrawDetail(screen, report, *from, count);
    DrawHistory(screen, history);
  }
}

}  // namespace console
