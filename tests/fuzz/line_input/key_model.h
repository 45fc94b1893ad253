// An independent model of what a terminal makes of the characters typed at the far
// end: the escape tables written out again from their documentation, walked the
// documented way (at each step the first entry for the character whose key sets
// meet the terminal's wins, and no step is tried again), for a stream of characters
// that all arrive well within the escape timeout. A sequence still pending at the
// end of the stream times out: ESC, and its characters read again.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace key_model {

inline constexpr char16_t kEsc = 0x1B;
inline constexpr uint16_t kResetLeaf = 0xFFFF;
inline constexpr uint8_t kAll = 0x3F;

enum Scan : uint16_t {
  Up = 0x01, Down, Right, Left, Home, End, Insert, Delete, PageUp, PageDown,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, EscKey,
};

struct Table;
struct Entry {
  char16_t c;
  uint8_t mask;
  uint16_t scan;  // a leaf's key; 0 where the entry leads on
  const Table* next;
};
struct Table {
  std::vector<Entry> entries;
};

// "then ~ (mask) -> key": a table of that one entry.
inline const Table* Tilde(uint8_t mask, uint16_t scan) { return new Table{{{u'~', mask, scan, nullptr}}}; }

struct Tables {
  const Table* basic;
  const Table* with_single_keys;
};

// Built once; the tables live as long as the process.
inline const Tables& EscapeTables() {
  static const Tables tables = [] {
    auto* one = new Table{{
        {u'~', 0x17, Home, nullptr}, {u'~', 0x20, Insert, nullptr}, {u'7', 0x36, 0, Tilde(0x36, F6)},
        {u'8', 0x36, 0, Tilde(0x36, F7)}, {u'9', 0x36, 0, Tilde(0x36, F8)}, {u'5', 0x34, 0, Tilde(0x34, F5)},
        {u'1', 0x30, 0, Tilde(0x30, F1)}, {u'2', 0x30, 0, Tilde(0x30, F2)}, {u'3', 0x30, 0, Tilde(0x30, F3)},
        {u'4', 0x30, 0, Tilde(0x30, F4)},
    }};
    auto* two = new Table{{
        {u'~', 0x17, Insert, nullptr}, {u'~', 0x20, Home, nullptr}, {u'0', 0x36, 0, Tilde(0x36, F9)},
        {u'1', 0x36, 0, Tilde(0x36, F10)}, {u'3', 0x36, 0, Tilde(0x36, F11)}, {u'4', 0x36, 0, Tilde(0x36, F12)},
    }};
    auto* bracket_bracket = new Table{{
        {u'A', 0x02, F1, nullptr}, {u'B', 0x02, F2, nullptr}, {u'C', 0x02, F3, nullptr}, {u'D', 0x02, F4, nullptr},
        {u'E', 0x02, F5, nullptr},
    }};
    auto* bracket_o = new Table{{
        {u'P', kAll, F1, nullptr}, {u'Q', kAll, F2, nullptr}, {u'w', kAll, F3, nullptr}, {u'x', kAll, F4, nullptr},
        {u't', kAll, F5, nullptr}, {u'u', kAll, F6, nullptr}, {u'q', kAll, F7, nullptr}, {u'r', kAll, F8, nullptr},
        {u'p', kAll, F9, nullptr}, {u'M', kAll, F10, nullptr},
    }};
    auto* bracket = new Table{{
        {u'C', kAll, Right, nullptr}, {u'D', kAll, Left, nullptr}, {u'A', kAll, Up, nullptr},
        {u'B', kAll, Down, nullptr}, {u'H', kAll, Home, nullptr}, {u'K', kAll, End, nullptr},
        {u'1', 0x37, 0, one}, {u'2', 0x37, 0, two},
        {u'3', 0x17, 0, Tilde(0x37, Delete)}, {u'4', 0x17, 0, Tilde(0x37, End)},
        {u'5', 0x17, 0, Tilde(0x37, PageUp)}, {u'6', 0x17, 0, Tilde(0x37, PageDown)},
        {u'3', 0x20, 0, Tilde(0x20, PageUp)}, {u'4', 0x20, 0, Tilde(0x20, Delete)},
        {u'5', 0x20, 0, Tilde(0x20, End)}, {u'6', 0x20, 0, Tilde(0x20, PageDown)},
        {u'[', 0x02, 0, bracket_bracket}, {u'M', 0x08, F1, nullptr}, {u'N', 0x08, F2, nullptr},
        {u'O', kAll, 0, bracket_o}, {u'P', 0x08, F4, nullptr}, {u'Q', 0x08, F5, nullptr},
        {u'R', 0x08, F6, nullptr}, {u'S', 0x08, F7, nullptr}, {u'T', 0x08, F8, nullptr},
        {u'U', 0x08, F9, nullptr}, {u'V', 0x08, F10, nullptr}, {u'W', 0x08, F11, nullptr},
        {u'X', 0x08, F12, nullptr}, {u'I', 0x08, PageUp, nullptr}, {u'G', 0x08, PageDown, nullptr},
        {u'F', 0x08, End, nullptr}, {u'L', 0x08, Insert, nullptr}, {0x7F, 0x08, Delete, nullptr},
    }};
    auto* o = new Table{{
        {u'P', kAll, F1, nullptr}, {u'Q', kAll, F2, nullptr}, {u'R', kAll, F3, nullptr}, {u'S', kAll, F4, nullptr},
        {u'T', 0x01, F5, nullptr}, {u'U', 0x01, F6, nullptr}, {u'V', 0x01, F7, nullptr}, {u'W', 0x01, F8, nullptr},
        {u'X', 0x01, F9, nullptr}, {u'Y', 0x01, F10, nullptr}, {u'Z', 0x01, F11, nullptr},
        {u'[', 0x01, F12, nullptr},
    }};
    auto* reset4 = new Table{{{u'R', kAll, kResetLeaf, nullptr}}};
    auto* reset3 = new Table{{{kEsc, kAll, 0, reset4}}};
    auto* reset2 = new Table{{{u'r', kAll, 0, reset3}}};
    auto* reset = new Table{{{kEsc, kAll, 0, reset2}}};
    auto* basic = new Table{{{u'[', kAll, 0, bracket}, {u'O', kAll, 0, o}, {u'R', kAll, 0, reset}}};
    auto* single = new Table{{
        {u'[', kAll, 0, bracket}, {u'O', kAll, 0, o}, {u'h', kAll, Home, nullptr}, {u'k', kAll, End, nullptr},
        {u'+', kAll, Insert, nullptr}, {u'-', kAll, Delete, nullptr}, {u'?', kAll, PageUp, nullptr},
        {u'/', kAll, PageDown, nullptr}, {u'1', kAll, F1, nullptr}, {u'2', kAll, F2, nullptr},
        {u'3', kAll, F3, nullptr}, {u'4', kAll, F4, nullptr}, {u'5', kAll, F5, nullptr}, {u'6', kAll, F6, nullptr},
        {u'7', kAll, F7, nullptr}, {u'8', kAll, F8, nullptr}, {u'9', kAll, F9, nullptr}, {u'0', kAll, F10, nullptr},
        {u'!', kAll, F11, nullptr}, {u'@', kAll, F12, nullptr}, {u'R', kAll, 0, reset},
    }};
    return Tables{basic, single};
  }();
  return tables;
}

// Every sequence the tables know (the characters after ESC), for picking.
inline void CollectSequences(const Table& table, std::u16string prefix, std::vector<std::u16string>& out) {
  for (const Entry& e : table.entries) {
    if (e.next != nullptr) {
      CollectSequences(*e.next, prefix + e.c, out);
    } else {
      out.push_back(prefix + e.c);
    }
  }
}

inline const std::vector<std::u16string>& KnownSequences() {
  static const std::vector<std::u16string> sequences = [] {
    std::vector<std::u16string> out;
    CollectSequences(*EscapeTables().with_single_keys, u"", out);
    CollectSequences(*EscapeTables().basic, u"", out);
    return out;
  }();
  return sequences;
}

struct Key {
  uint16_t scan;
  char16_t c;
  bool operator==(const Key&) const = default;
};

struct Decoded {
  std::vector<Key> keys;
  bool reset = false;  // the reset sequence came, after these keys
};

inline Decoded Decode(const std::u16string& typed, bool single_keys, uint8_t key_set) {
  const Table* root = single_keys ? EscapeTables().with_single_keys : EscapeTables().basic;
  std::deque<char16_t> ring(typed.begin(), typed.end());
  Decoded out;
  const Table* node = nullptr;
  std::u16string pending;
  auto abandon = [&] {
    out.keys.push_back({EscKey, 0});
    ring.insert(ring.begin(), pending.begin(), pending.end());
    pending.clear();
    node = nullptr;
  };
  for (;;) {
    if (node == nullptr) {
      if (ring.empty()) return out;
      const char16_t c = ring.front();
      ring.pop_front();
      if (c != kEsc) {
        out.keys.push_back({0, c});
        continue;
      }
      node = root;
    }
    if (ring.empty()) {  // nothing more comes: the second runs out
      abandon();
      continue;
    }
    const char16_t c = ring.front();
    ring.pop_front();
    pending.push_back(c);
    const Entry* match = nullptr;
    for (const Entry& e : node->entries) {
      if (e.c == c && (e.mask & key_set) != 0) {
        match = &e;
        break;
      }
    }
    if (match == nullptr) {
      abandon();
    } else if (match->next != nullptr) {
      node = match->next;
    } else if (match->scan == kResetLeaf) {
      out.reset = true;
      return out;
    } else {
      out.keys.push_back({match->scan, 0});
      pending.clear();
      node = nullptr;
    }
  }
}

}  // namespace key_model
