// The keys of real terminal emulators, as captured from them (terminal_keys.txt,
// written by scripts/capture-terminal-keys.sh): every captured key of every terminal
// decodes to its key under the recommended key-set mask, and no mask without the
// set of today's terminals decodes all of them.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/input/escape_decoder.h"
#include "terminal/input/escape_tables.h"
#include "terminal/terminal_types.h"
#include "tests/fixture/terminal_input_fixture.h"

namespace {

constexpr const char* kCaptureFile = SERIAL_CONSOLE_SOURCE_DIR "/tests/terminal/input/terminal_keys.txt";
constexpr UINT32 kPlain = EFI_SHIFT_STATE_VALID;
constexpr UINT32 kCtrl = EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED;

struct CapturedKey {
  std::string terminal;
  std::string key;
  std::string bytes;
};

struct Capture {
  std::map<std::string, std::string> versions;  // terminal: its packages and versions
  std::vector<CapturedKey> keys;
  std::vector<CapturedKey> modified;  // keys with Shift, Alt or Ctrl held
};

std::string FromHex(const std::string& hex) {
  std::string bytes;
  if (hex == "-") return bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

Capture ReadCapture() {
  Capture capture;
  std::ifstream in(kCaptureFile);
  EXPECT_TRUE(in) << kCaptureFile;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, terminal;
    fields >> kind >> terminal;
    if (kind == "terminal") {
      std::getline(fields, capture.versions[terminal]);
    } else if (kind == "key" || kind == "modified") {
      CapturedKey key{terminal, "", ""};
      fields >> key.key >> key.bytes;
      key.bytes = FromHex(key.bytes);
      (kind == "key" ? capture.keys : capture.modified).push_back(key);
    }
  }
  return capture;
}

// A key as the key-position reader hands it out, without the toggle state.
struct DecodedKey {
  UINT16 scan = 0;
  CHAR16 ch = 0;
  UINT32 shift = 0;
  UINT32 efi_key = 0;  // 0: no position
  UINT8 ps2 = 0;
  bool operator==(const DecodedKey&) const = default;
};
void PrintTo(const DecodedKey& k, std::ostream* out) {
  *out << "{scan " << k.scan << ", char " << int(k.ch) << ", shift " << std::hex << k.shift << ", EfiKey " << std::dec
       << k.efi_key << ", PS/2 " << std::hex << int(k.ps2) << "}";
}
constexpr DecodedKey ScanKey(UINT16 scan, UINT32 efi_key, UINT8 ps2) {
  return {.scan = scan, .ch = 0, .shift = kPlain, .efi_key = efi_key, .ps2 = ps2};
}

// The key an operator means by each named key, as a firmware reader expects it.
const std::map<std::string, DecodedKey>& NamedKeys() {
  static const std::map<std::string, DecodedKey> keys = {
      {"Up", ScanKey(SCAN_UP, 27, 0x48)},
      {"Down", ScanKey(SCAN_DOWN, 9, 0x50)},
      {"Right", ScanKey(SCAN_RIGHT, 10, 0x4D)},
      {"Left", ScanKey(SCAN_LEFT, 8, 0x4B)},
      {"Home", ScanKey(SCAN_HOME, 83, 0x47)},
      {"End", ScanKey(SCAN_END, 63, 0x4F)},
      {"Insert", ScanKey(SCAN_INSERT, 82, 0x52)},
      {"Delete", ScanKey(SCAN_DELETE, 62, 0x53)},
      {"PageUp", ScanKey(SCAN_PAGE_UP, 84, 0x49)},
      {"PageDown", ScanKey(SCAN_PAGE_DOWN, 64, 0x51)},
      {"F1", ScanKey(SCAN_F1, 90, 0x3B)},
      {"F2", ScanKey(SCAN_F2, 91, 0x3C)},
      {"F3", ScanKey(SCAN_F3, 92, 0x3D)},
      {"F4", ScanKey(SCAN_F4, 93, 0x3E)},
      {"F5", ScanKey(SCAN_F5, 94, 0x3F)},
      {"F6", ScanKey(SCAN_F6, 95, 0x40)},
      {"F7", ScanKey(SCAN_F7, 96, 0x41)},
      {"F8", ScanKey(SCAN_F8, 97, 0x42)},
      {"F9", ScanKey(SCAN_F9, 98, 0x43)},
      {"F10", ScanKey(SCAN_F10, 99, 0x44)},
      {"F11", ScanKey(SCAN_F11, 100, 0x85)},
      {"F12", ScanKey(SCAN_F12, 101, 0x86)},
      {"Escape", ScanKey(SCAN_ESC, 89, 0x01)},
      {"Backspace", {.scan = 0, .ch = 0x08, .shift = kPlain, .efi_key = 81, .ps2 = 0x0E}},
      {"Tab", {.scan = 0, .ch = 0x09, .shift = kPlain, .efi_key = 48, .ps2 = 0x0F}},
      {"Enter", {.scan = 0, .ch = 0x0D, .shift = kPlain, .efi_key = 43, .ps2 = 0x1C}},
      // The control codes that are keys of their own, not Ctrl plus a letter.
      {"Ctrl+H", {.scan = 0, .ch = 0x08, .shift = kPlain, .efi_key = 81, .ps2 = 0x0E}},
      {"Ctrl+I", {.scan = 0, .ch = 0x09, .shift = kPlain, .efi_key = 48, .ps2 = 0x0F}},
      {"Ctrl+J", {.scan = 0, .ch = 0x0A, .shift = kPlain, .efi_key = 0, .ps2 = 0}},
      {"Ctrl+M", {.scan = 0, .ch = 0x0D, .shift = kPlain, .efi_key = 43, .ps2 = 0x1C}},
  };
  return keys;
}

class CapturedTerminalKeysTest : public TerminalInputTest {
 protected:
  void SetUp() override {
    TerminalInputTest::SetUp();
    capture_ = ReadCapture();
  }

  // Types the bytes on the terminal of the key set and reads every key it delivers,
  // letting a pending sequence time out on the virtual clock.
  std::vector<DecodedKey> Decode(UINT8 key_set, const std::string& bytes) {
    auto [entry, added] = terminals_.try_emplace(key_set);
    if (added) {
      entry->second.port = std::make_unique<ScriptedPort>();
      entry->second.terminal =
          AddTerminal(entry->second.port->Interface(), {.terminal_type = TerminalTypeVtUtf8, .key_set = key_set});
    }
    TERMINAL_DEVICE* terminal = entry->second.terminal;
    entry->second.port->Receive(bytes);
    std::vector<DecodedKey> keys;
    for (int round = 0; round < 4; round++) {
      while (std::optional<DecodedKey> key = Read(terminal)) keys.push_back(*key);
      if (terminal->EscapeNode == nullptr) break;
      Advance(ESCAPE_TIMEOUT * 100);
    }
    return keys;
  }

  // The key that each named key must give: the table above, or Ctrl with the letter's
  // own key, as typing the letter gives it.
  std::vector<DecodedKey> Expected(const std::string& name) {
    const auto known = NamedKeys().find(name);
    if (known != NamedKeys().end()) return {known->second};
    if (name.rfind("Ctrl+", 0) == 0 && name.size() == 6) {
      std::vector<DecodedKey> letter = Decode(KEY_SET_VT100, std::string(1, static_cast<char>(name[5] - 'A' + 'a')));
      for (DecodedKey& key : letter) key.shift = kCtrl;
      return letter;
    }
    ADD_FAILURE() << "no key named " << name;
    return {};
  }

  bool AllKeysDecode(UINT8 key_set, const std::string& terminal) {
    for (const CapturedKey& key : capture_.keys) {
      if (key.terminal != terminal || key.key == "Ctrl+R") continue;
      if (Decode(key_set, key.bytes) != Expected(key.key)) return false;
    }
    return true;
  }

  Capture capture_;

 private:
  std::optional<DecodedKey> Read(TERMINAL_DEVICE* terminal) {
    KEY_POSITION_DATA key;
    std::memset(&key, 0xAA, sizeof(key));
    if (terminal->KeyPositionInput.ReadKeyStrokeEx(&terminal->KeyPositionInput, &key) != EFI_SUCCESS) {
      return std::nullopt;
    }
    EXPECT_EQ(key.EfiKeyValid, key.EfiKey != 0 ? 1 : 0);
    EXPECT_EQ(key.Ps2ScanCodeValid, key.EfiKey != 0 ? 1 : 0);
    return DecodedKey{key.Key.ScanCode, key.Key.UnicodeChar, key.KeyState.KeyShiftState, key.EfiKey, key.Ps2ScanCode};
  }

  struct KeySetTerminal {
    std::unique_ptr<ScriptedPort> port;
    TERMINAL_DEVICE* terminal = nullptr;
  };
  std::map<UINT8, KeySetTerminal> terminals_;
};

const std::set<std::string> kTerminals = {"xterm", "rxvt-unicode", "stterm", "pterm", "tmux", "screen"};

TEST_F(CapturedTerminalKeysTest, CaptureHoldsEveryKeyOfEveryTerminal) {
  std::set<std::string> terminals;
  for (const auto& [terminal, versions] : capture_.versions) {
    terminals.insert(terminal);
    EXPECT_FALSE(versions.empty()) << terminal;
  }
  EXPECT_EQ(terminals, kTerminals);
  std::map<std::string, std::set<std::string>> keys;
  for (const CapturedKey& key : capture_.keys) {
    EXPECT_TRUE(keys[key.terminal].insert(key.key).second) << key.terminal << " " << key.key << " twice";
    EXPECT_FALSE(key.bytes.empty()) << key.terminal << " " << key.key << " sent nothing";
  }
  for (const std::string& terminal : kTerminals) EXPECT_EQ(keys[terminal].size(), 26u + 26u) << terminal;
}

// Ctrl-R is taken by the terminal driver itself: it repaints the screen and is
// delivered to no reader.
TEST_F(CapturedTerminalKeysTest, EveryKeyDecodesUnderTheRecommendedKeySet) {
  for (const CapturedKey& key : capture_.keys) {
    SCOPED_TRACE(testing::Message() << key.terminal << " " << key.key << " " << testing::PrintToString(key.bytes));
    if (key.key == "Ctrl+R") {
      EXPECT_EQ(Decode(RECOMMENDED_KEY_SET, key.bytes), std::vector<DecodedKey>{});
      continue;
    }
    EXPECT_EQ(Decode(RECOMMENDED_KEY_SET, key.bytes), Expected(key.key));
  }
}

// A lone Escape is a key only once the escape timeout has passed on the clock.
TEST_F(CapturedTerminalKeysTest, EscapeKeyAfterTheTimeout) {
  for (const CapturedKey& key : capture_.keys) {
    if (key.key != "Escape") continue;
    SCOPED_TRACE(key.terminal);
    TERMINAL_DEVICE* terminal = AddTerminalOnPort(0, {.key_set = RECOMMENDED_KEY_SET});
    Line(0).Send(key.bytes);
    EXPECT_EQ(ReadReadyKeys(terminal), std::vector<TypedKey>{});
    Advance(ESCAPE_TIMEOUT * 100 - 1 * kMs);
    EXPECT_EQ(ReadReadyKeys(terminal), std::vector<TypedKey>{});
    Advance(1 * kMs);
    EXPECT_EQ(ReadReadyKeys(terminal), std::vector<TypedKey>{kEscKey});
  }
}

// Which masks serve each terminal: those of the key table in docs/keys.md do; no mask
// without the set of today's terminals does (Backspace sends DEL on all of them).
TEST_F(CapturedTerminalKeysTest, MasksEachTerminalNeeds) {
  const std::map<std::string, std::vector<UINT8>> working = {
      {"xterm", {KEY_SET_XTERM | KEY_SET_TODAYS_TERMINALS, KEY_SET_RXVT | KEY_SET_TODAYS_TERMINALS}},
      {"rxvt-unicode", {KEY_SET_RXVT | KEY_SET_TODAYS_TERMINALS}},
      {"stterm", {KEY_SET_XTERM | KEY_SET_TODAYS_TERMINALS, KEY_SET_RXVT | KEY_SET_TODAYS_TERMINALS}},
      {"pterm", {KEY_SET_RXVT | KEY_SET_TODAYS_TERMINALS}},
      {"tmux", {KEY_SET_XTERM | KEY_SET_TODAYS_TERMINALS, KEY_SET_RXVT | KEY_SET_TODAYS_TERMINALS}},
      {"screen", {KEY_SET_XTERM | KEY_SET_TODAYS_TERMINALS, KEY_SET_RXVT | KEY_SET_TODAYS_TERMINALS}},
  };
  for (const auto& [terminal, masks] : working) {
    for (UINT8 mask : masks) EXPECT_TRUE(AllKeysDecode(mask, terminal)) << terminal << " mask " << int(mask);
    for (UINT8 mask : {KEY_SET_VT100, KEY_SET_LINUX, KEY_SET_XTERM, KEY_SET_SCO, KEY_SET_RXVT, KEY_SET_VT220_KEYPAD,
                       static_cast<UINT8>(ALL_KEY_SETS & ~KEY_SET_TODAYS_TERMINALS)}) {
      EXPECT_FALSE(AllKeysDecode(mask, terminal)) << terminal << " mask " << int(mask);
    }
  }
  // The set of today's terminals with the SCO set: ESC [ P of st is F4, not Delete.
  EXPECT_FALSE(AllKeysDecode(KEY_SET_RXVT | KEY_SET_SCO | KEY_SET_TODAYS_TERMINALS, "stterm"));
}

// No mask below the recommended one serves all six terminals; with the SCO set added
// it no longer does (ESC [ P of st becomes F4).
TEST_F(CapturedTerminalKeysTest, RecommendedIsTheSmallestMaskForEveryTerminal) {
  std::vector<unsigned> serving;
  for (unsigned mask = 0; mask <= ALL_KEY_SETS; mask++) {
    bool all = true;
    for (const std::string& terminal : kTerminals) all = all && AllKeysDecode(static_cast<UINT8>(mask), terminal);
    if (all) serving.push_back(mask);
  }
  ASSERT_FALSE(serving.empty());
  EXPECT_EQ(serving.front(), RECOMMENDED_KEY_SET);
  EXPECT_EQ(std::count(serving.begin(), serving.end(), RECOMMENDED_KEY_SET | KEY_SET_SCO), 0);
}

// The terminals that send xterm's modifier forms: every modified key decodes to its
// key with the modifiers in the shift state, but where st sends a sequence of its
// own: its key table makes these keys editing commands (ESC [ 2 J, ESC [ M, ...),
// which are dropped whole, with no Esc and no loose characters, or leaves Alt out.
const std::set<std::string> kXtermForms = {"xterm", "stterm", "tmux", "screen"};
const std::map<std::string, std::vector<DecodedKey>>& StsOwnSequences() {
  static const std::map<std::string, std::vector<DecodedKey>> keys = {
      {"Shift+Home", {}},   {"Ctrl+End", {}},    {"Shift+Delete", {}},
      {"Ctrl+Delete", {}},  {"Ctrl+Insert", {}}, {"Alt+PageDown", {NamedKeys().at("PageDown")}},
  };
  return keys;
}

// "Ctrl+Alt+Down": the key of "Down" with Ctrl and Alt held.
std::vector<DecodedKey> ExpectedModified(const std::string& terminal, const std::string& name) {
  if (terminal == "stterm" && StsOwnSequences().count(name) != 0) return StsOwnSequences().at(name);
  const std::map<std::string, UINT32> modifiers = {
      {"Shift", EFI_LEFT_SHIFT_PRESSED}, {"Alt", EFI_LEFT_ALT_PRESSED}, {"Ctrl", EFI_LEFT_CONTROL_PRESSED}};
  UINT32 held = 0;
  size_t start = 0;
  for (size_t plus; (plus = name.find('+', start)) != std::string::npos; start = plus + 1) {
    held |= modifiers.at(name.substr(start, plus - start));
  }
  DecodedKey key = NamedKeys().at(name.substr(start));
  key.shift |= held;
  return {key};
}

TEST_F(CapturedTerminalKeysTest, ModifiedKeysDecodeWithTheirShiftState) {
  std::set<std::string> checked;
  for (const CapturedKey& key : capture_.modified) {
    if (kXtermForms.count(key.terminal) == 0) continue;
    SCOPED_TRACE(testing::Message() << key.terminal << " " << key.key << " " << testing::PrintToString(key.bytes));
    EXPECT_EQ(Decode(RECOMMENDED_KEY_SET, key.bytes), ExpectedModified(key.terminal, key.key));
    checked.insert(key.terminal);
  }
  EXPECT_EQ(checked, kXtermForms);
}

}  // namespace
