// The escape-sequence tables, in the order in which the decoder tries their entries.
// Rows with the same character but different masks give one sequence different keys
// in different key sets (ESC [ 3 ~ is Delete, but Page Up in KEY_SET_VT220_KEYPAD).
// The entries of KEY_SET_TODAYS_TERMINALS come after those of the other sets in
// each table, so that with both in a mask the other set's entry wins.
//
// The tables are written as a tree of arrays linked by pointers, which only the
// compiler reads: it lays the tables the roots reach out one after the other in
// four-byte entries, each branch naming where its next table starts.
#include "terminal/input/escape_tables.h"

#include "core/build_options.h"
#include "include/uefi/simple_text_in.h"
#include "terminal/terminal_device.h"

namespace {

// An entry as the tables are written.
struct SOURCE_ENTRY {
  CHAR16 MatchChar;               // 0 ends the table
  const SOURCE_ENTRY* NextTable;  // table for the next character; null in a leaf
  UINT16 ScanCode;                // in a leaf: the key's scan code
  UINT8 KeySetMask;
};

constexpr CHAR16 kEsc = 0x1B;
constexpr CHAR16 kDel = 0x7F;

// A leaf: the sequence ends here and gives the key with this scan code.
constexpr SOURCE_ENTRY Key(CHAR16 Match, UINT16 ScanCode, UINT8 Mask = ALL_KEY_SETS) {
  return {Match, nullptr, ScanCode, Mask};
}
// A branch: the sequence goes on in the next table.
constexpr SOURCE_ENTRY Then(CHAR16 Match, const SOURCE_ENTRY* Next, UINT8 Mask = ALL_KEY_SETS) {
  return {Match, Next, 0, Mask};
}
constexpr SOURCE_ENTRY kTableEnd = {0, nullptr, 0, 0};

// Key sets that several entries share.
constexpr UINT8 kTildeSets =  // ESC [ n ~ in any form
    KEY_SET_VT100 | KEY_SET_LINUX | KEY_SET_XTERM | KEY_SET_RXVT | KEY_SET_VT220_KEYPAD;
constexpr UINT8 kTildeEditingSets =  // the editing keys as ESC [ 1 ~ Home to ESC [ 6 ~ Page Down
    KEY_SET_VT100 | KEY_SET_LINUX | KEY_SET_XTERM | KEY_SET_RXVT;
constexpr UINT8 kTildeF6ToF12Sets = KEY_SET_LINUX | KEY_SET_XTERM | KEY_SET_RXVT | KEY_SET_VT220_KEYPAD;
constexpr UINT8 kTildeF5Sets = KEY_SET_XTERM | KEY_SET_RXVT | KEY_SET_VT220_KEYPAD;
constexpr UINT8 kTildeF1ToF4Sets = KEY_SET_RXVT | KEY_SET_VT220_KEYPAD;
constexpr UINT8 kToday = KEY_SET_TODAYS_TERMINALS;

// Tables of the single entry "~" that ends a sequence such as ESC [ 3 ~, named
// for the characters read before it.
constexpr SOURCE_ENTRY EscBracket11[] = {Key(u'~', SCAN_F1, kTildeF1ToF4Sets), kTableEnd};
constexpr SOURCE_ENTRY EscBracket12[] = {Key(u'~', SCAN_F2, kTildeF1ToF4Sets), kTableEnd};
constexpr SOURCE_ENTRY EscBracket13[] = {Key(u'~', SCAN_F3, kTildeF1ToF4Sets), kTableEnd};
constexpr SOURCE_ENTRY EscBracket14[] = {Key(u'~', SCAN_F4, kTildeF1ToF4Sets), kTableEnd};
constexpr SOURCE_ENTRY EscBracket15[] = {Key(u'~', SCAN_F5, kTildeF5Sets), kTableEnd};
constexpr SOURCE_ENTRY EscBracket17[] = {Key(u'~', SCAN_F6, kTildeF6ToF12Sets), kTableEnd};
constexpr SOURCE_ENTRY EscBracket18[] = {Key(u'~', SCAN_F7, kTildeF6ToF12Sets), kTableEnd};
constexpr SOURCE_ENTRY EscBracket19[] = {Key(u'~', SCAN_F8, kTildeF6ToF12Sets), kTableEnd};
constexpr SOURCE_ENTRY EscBracket20[] = {Key(u'~', SCAN_F9, kTildeF6ToF12Sets), kTableEnd};
constexpr SOURCE_ENTRY EscBracket21[] = {Key(u'~', SCAN_F10, kTildeF6ToF12Sets), kTableEnd};
constexpr SOURCE_ENTRY EscBracket23[] = {Key(u'~', SCAN_F11, kTildeF6ToF12Sets), kTableEnd};
constexpr SOURCE_ENTRY EscBracket24[] = {Key(u'~', SCAN_F12, kTildeF6ToF12Sets), kTableEnd};
constexpr SOURCE_ENTRY EscBracket3[] = {Key(u'~', SCAN_DELETE, kTildeSets), kTableEnd};
// ESC [ 4 h (Insert on st) goes on from whichever ESC [ 4 the mask reaches first:
// the decoder does not go back to try a later branch of the same character.
constexpr SOURCE_ENTRY EscBracket4[] = {Key(u'~', SCAN_END, kTildeSets), Key(u'h', SCAN_INSERT, kToday),
                                        kTableEnd};
constexpr SOURCE_ENTRY EscBracket5[] = {Key(u'~', SCAN_PAGE_UP, kTildeSets), kTableEnd};
constexpr SOURCE_ENTRY EscBracket6[] = {Key(u'~', SCAN_PAGE_DOWN, kTildeSets), kTableEnd};
// The same sequences in KEY_SET_VT220_KEYPAD.
constexpr SOURCE_ENTRY EscBracket3Set20[] = {Key(u'~', SCAN_PAGE_UP, KEY_SET_VT220_KEYPAD), kTableEnd};
constexpr SOURCE_ENTRY EscBracket4Set20[] = {Key(u'~', SCAN_DELETE, KEY_SET_VT220_KEYPAD),
                                             Key(u'h', SCAN_INSERT, kToday), kTableEnd};
constexpr SOURCE_ENTRY EscBracket5Set20[] = {Key(u'~', SCAN_END, KEY_SET_VT220_KEYPAD), kTableEnd};
constexpr SOURCE_ENTRY EscBracket6Set20[] = {Key(u'~', SCAN_PAGE_DOWN, KEY_SET_VT220_KEYPAD), kTableEnd};
// KEY_SET_TODAYS_TERMINALS: Home and End of rxvt-unicode, and ESC [ 4 h where the
// mask has no other set with an ESC [ 4 branch.
constexpr SOURCE_ENTRY EscBracket7[] = {Key(u'~', SCAN_HOME, kToday), kTableEnd};
constexpr SOURCE_ENTRY EscBracket8[] = {Key(u'~', SCAN_END, kToday), kTableEnd};
constexpr SOURCE_ENTRY EscBracket4Today[] = {Key(u'h', SCAN_INSERT, kToday), kTableEnd};

// ESC [ 1
constexpr SOURCE_ENTRY EscBracket1[] = {
    Key(u'~', SCAN_HOME, kTildeEditingSets),
    Key(u'~', SCAN_INSERT, KEY_SET_VT220_KEYPAD),
    Then(u'7', EscBracket17, kTildeF6ToF12Sets),
    Then(u'8', EscBracket18, kTildeF6ToF12Sets),
    Then(u'9', EscBracket19, kTildeF6ToF12Sets),
    Then(u'5', EscBracket15, kTildeF5Sets),
    Then(u'1', EscBracket11, kTildeF1ToF4Sets),
    Then(u'2', EscBracket12, kTildeF1ToF4Sets),
    Then(u'3', EscBracket13, kTildeF1ToF4Sets),
    Then(u'4', EscBracket14, kTildeF1ToF4Sets),
    kTableEnd,
};

// ESC [ 2
constexpr SOURCE_ENTRY EscBracket2[] = {
    Key(u'~', SCAN_INSERT, kTildeEditingSets),
    Key(u'~', SCAN_HOME, KEY_SET_VT220_KEYPAD),
    Then(u'0', EscBracket20, kTildeF6ToF12Sets),
    Then(u'1', EscBracket21, kTildeF6ToF12Sets),
    Then(u'3', EscBracket23, kTildeF6ToF12Sets),
    Then(u'4', EscBracket24, kTildeF6ToF12Sets),
    kTableEnd,
};

// ESC [ [
constexpr SOURCE_ENTRY EscBracketBracket[] = {
    Key(u'A', SCAN_F1, KEY_SET_LINUX), Key(u'B', SCAN_F2, KEY_SET_LINUX), Key(u'C', SCAN_F3, KEY_SET_LINUX),
    Key(u'D', SCAN_F4, KEY_SET_LINUX), Key(u'E', SCAN_F5, KEY_SET_LINUX), kTableEnd,
};

// ESC [ O
constexpr SOURCE_ENTRY EscBracketO[] = {
    Key(u'P', SCAN_F1), Key(u'Q', SCAN_F2), Key(u'w', SCAN_F3), Key(u'x', SCAN_F4),
    Key(u't', SCAN_F5), Key(u'u', SCAN_F6), Key(u'q', SCAN_F7), Key(u'r', SCAN_F8),
    Key(u'p', SCAN_F9), Key(u'M', SCAN_F10), kTableEnd,
};

// ESC [
constexpr SOURCE_ENTRY EscBracket[] = {
    Key(u'C', SCAN_RIGHT),
    Key(u'D', SCAN_LEFT),
    Key(u'A', SCAN_UP),
    Key(u'B', SCAN_DOWN),
    Key(u'H', SCAN_HOME),
    Key(u'K', SCAN_END),
    Then(u'1', EscBracket1, kTildeSets),
    Then(u'2', EscBracket2, kTildeSets),
    Then(u'3', EscBracket3, kTildeEditingSets),
    Then(u'4', EscBracket4, kTildeEditingSets),
    Then(u'5', EscBracket5, kTildeEditingSets),
    Then(u'6', EscBracket6, kTildeEditingSets),
    Then(u'3', EscBracket3Set20, KEY_SET_VT220_KEYPAD),
    Then(u'4', EscBracket4Set20, KEY_SET_VT220_KEYPAD),
    Then(u'5', EscBracket5Set20, KEY_SET_VT220_KEYPAD),
    Then(u'6', EscBracket6Set20, KEY_SET_VT220_KEYPAD),
    Then(u'[', EscBracketBracket, KEY_SET_LINUX),
    Key(u'M', SCAN_F1, KEY_SET_SCO),
    Key(u'N', SCAN_F2, KEY_SET_SCO),
    Then(u'O', EscBracketO),
    Key(u'P', SCAN_F4, KEY_SET_SCO),
    Key(u'Q', SCAN_F5, KEY_SET_SCO),
    Key(u'R', SCAN_F6, KEY_SET_SCO),
    Key(u'S', SCAN_F7, KEY_SET_SCO),
    Key(u'T', SCAN_F8, KEY_SET_SCO),
    Key(u'U', SCAN_F9, KEY_SET_SCO),
    Key(u'V', SCAN_F10, KEY_SET_SCO),
    Key(u'W', SCAN_F11, KEY_SET_SCO),
    Key(u'X', SCAN_F12, KEY_SET_SCO),
    Key(u'I', SCAN_PAGE_UP, KEY_SET_SCO),
    Key(u'G', SCAN_PAGE_DOWN, KEY_SET_SCO),
    Key(u'F', SCAN_END, KEY_SET_SCO),
    Key(u'L', SCAN_INSERT, KEY_SET_SCO),
    Key(kDel, SCAN_DELETE, KEY_SET_SCO),
    Key(u'F', SCAN_END, kToday),
    Then(u'7', EscBracket7, kToday),
    Then(u'8', EscBracket8, kToday),
    Then(u'4', EscBracket4Today, kToday),
    Key(u'P', SCAN_DELETE, kToday),
    kTableEnd,
};

// ESC O
constexpr SOURCE_ENTRY EscO[] = {
    Key(u'P', SCAN_F1),
    Key(u'Q', SCAN_F2),
    Key(u'R', SCAN_F3),
    Key(u'S', SCAN_F4),
    Key(u'T', SCAN_F5, KEY_SET_VT100),
    Key(u'U', SCAN_F6, KEY_SET_VT100),
    Key(u'V', SCAN_F7, KEY_SET_VT100),
    Key(u'W', SCAN_F8, KEY_SET_VT100),
    Key(u'X', SCAN_F9, KEY_SET_VT100),
    Key(u'Y', SCAN_F10, KEY_SET_VT100),
    Key(u'Z', SCAN_F11, KEY_SET_VT100),
    Key(u'[', SCAN_F12, KEY_SET_VT100),
    // Cursor and Home/End keys of a terminal left in application cursor mode.
    Key(u'A', SCAN_UP, kToday),
    Key(u'B', SCAN_DOWN, kToday),
    Key(u'C', SCAN_RIGHT, kToday),
    Key(u'D', SCAN_LEFT, kToday),
    Key(u'H', SCAN_HOME, kToday),
    Key(u'F', SCAN_END, kToday),
    kTableEnd,
};

// ESC R ESC r ESC R, one table per character after the first R.
constexpr SOURCE_ENTRY EscREscrEsc[] = {Key(u'R', SCAN_SYSTEM_RESET), kTableEnd};
constexpr SOURCE_ENTRY EscREscr[] = {Then(kEsc, EscREscrEsc), kTableEnd};
constexpr SOURCE_ENTRY EscREsc[] = {Then(u'r', EscREscr), kTableEnd};
constexpr SOURCE_ENTRY EscR[] = {Then(kEsc, EscREsc), kTableEnd};
// The roots' ESC R entry. Without REMOTE_RESET_SEQUENCE it is a leaf that applies in
// no key set, so that ESC R is abandoned at the R, its characters become ordinary
// keys, and the reset's tables are left out.
constexpr SOURCE_ENTRY kResetBranch = REMOTE_RESET_SEQUENCE ? Then(u'R', EscR) : Key(u'R', SCAN_SYSTEM_RESET, 0);

constexpr SOURCE_ENTRY RootBasic[] = {
    Then(u'[', EscBracket),
    Then(u'O', EscO),
    kResetBranch,
    kTableEnd,
};

constexpr SOURCE_ENTRY RootShort[] = {
    Then(u'[', EscBracket),
    Then(u'O', EscO),
    Key(u'h', SCAN_HOME),
    Key(u'k', SCAN_END),
    Key(u'+', SCAN_INSERT),
    Key(u'-', SCAN_DELETE),
    Key(u'?', SCAN_PAGE_UP),
    Key(u'/', SCAN_PAGE_DOWN),
    Key(u'1', SCAN_F1),
    Key(u'2', SCAN_F2),
    Key(u'3', SCAN_F3),
    Key(u'4', SCAN_F4),
    Key(u'5', SCAN_F5),
    Key(u'6', SCAN_F6),
    Key(u'7', SCAN_F7),
    Key(u'8', SCAN_F8),
    Key(u'9', SCAN_F9),
    Key(u'0', SCAN_F10),
    Key(u'!', SCAN_F11),
    Key(u'@', SCAN_F12),
    kResetBranch,
    kTableEnd,
};

// Every entry is either a branch or a leaf with a key.
constexpr bool TreeIsWellFormed(const SOURCE_ENTRY* Table) {
  for (; Table->MatchChar != 0; ++Table) {
    if ((Table->NextTable == nullptr) == (Table->ScanCode == 0)) return false;
    if (Table->NextTable != nullptr && !TreeIsWellFormed(Table->NextTable)) return false;
  }
  return true;
}

// Characters after ESC on the longest path. A pending sequence never holds more,
// since a character that matches nothing ends the sequence at the depth where it
// was read.
constexpr UINTN TreeDepth(const SOURCE_ENTRY* Table) {
  UINTN Deepest = 0;
  for (; Table->MatchChar != 0; ++Table) {
    const UINTN Depth = 1 + (Table->NextTable != nullptr ? TreeDepth(Table->NextTable) : 0);
    if (Depth > Deepest) Deepest = Depth;
  }
  return Deepest;
}

static_assert(TreeIsWellFormed(RootShort) && TreeIsWellFormed(RootBasic));
static_assert(TreeDepth(RootShort) <= TERMINAL_ESCAPE_PENDING_SIZE);
static_assert(TreeDepth(RootBasic) <= TERMINAL_ESCAPE_PENDING_SIZE);

// Entries of a table, its end entry included.
constexpr UINTN TableSize(const SOURCE_ENTRY* Table) {
  UINTN Size = 1;
  while (Table[Size - 1].MatchChar != 0) Size++;
  return Size;
}

// The tables that the roots reach, each once, in the order they are first reached;
// the first is the empty table, so that no branch leads to where the first starts.
constexpr SOURCE_ENTRY kEmptyTable[] = {kTableEnd};
constexpr UINTN kMaxTables = 64;
struct TABLE_LIST {
  const SOURCE_ENTRY* Tables[kMaxTables];
  UINTN Count;
};
constexpr VOID AddBranchTargets(TABLE_LIST* List, const SOURCE_ENTRY* Table) {
  for (; Table->MatchChar != 0; ++Table) {
    if (Table->NextTable == nullptr) continue;
    UINTN Index = 0;
    while (Index < List->Count && List->Tables[Index] != Table->NextTable) Index++;
    if (Index == List->Count) List->Tables[List->Count++] = Table->NextTable;
  }
}
constexpr TABLE_LIST ListSequenceTables() {
  TABLE_LIST List{{kEmptyTable}, 1};
  AddBranchTargets(&List, RootBasic);
  AddBranchTargets(&List, RootShort);
  for (UINTN Index = 1; Index < List.Count; Index++) AddBranchTargets(&List, List.Tables[Index]);
  return List;
}
constexpr TABLE_LIST kSequenceTables = ListSequenceTables();
static_assert(kSequenceTables.Count < kMaxTables);

// Where the table starts among the laid-out entries (past the end for null).
constexpr UINTN TableStart(const SOURCE_ENTRY* Table) {
  UINTN Start = 0;
  for (UINTN Index = 0; Index < kSequenceTables.Count && kSequenceTables.Tables[Index] != Table; Index++) {
    Start += TableSize(kSequenceTables.Tables[Index]);
  }
  return Start;
}
constexpr UINTN kSequenceEntries = TableStart(nullptr);
// A branch names its table in a byte.
static_assert(kSequenceEntries <= 0x100);

constexpr bool FitsAByte(UINTN Value) { return Value <= 0xFF; }
constexpr ESCAPE_ENTRY Compact(const SOURCE_ENTRY& Entry) {
  return {static_cast<UINT8>(Entry.MatchChar), Entry.KeySetMask,
          static_cast<UINT8>(Entry.NextTable != nullptr ? TableStart(Entry.NextTable) : 0),
          static_cast<UINT8>(Entry.ScanCode)};
}
// Every character and scan code of the tree fits the entry's bytes.
constexpr bool FitsCompactEntries(const SOURCE_ENTRY* Table) {
  for (; Table->MatchChar != 0; ++Table) {
    if (!FitsAByte(Table->MatchChar) || !FitsAByte(Table->ScanCode)) return false;
    if (Table->NextTable != nullptr && !FitsCompactEntries(Table->NextTable)) return false;
  }
  return true;
}
static_assert(FitsCompactEntries(RootShort) && FitsCompactEntries(RootBasic));

template <UINTN Size>
constexpr ESCAPE_TABLE<Size> CompactTable(const SOURCE_ENTRY* Table) {
  ESCAPE_TABLE<Size> Compacted{};
  for (UINTN Index = 0; Index < Size; Index++) Compacted.Entries[Index] = Compact(Table[Index]);
  return Compacted;
}
constexpr ESCAPE_TABLE<kSequenceEntries> LayOutSequenceTables() {
  ESCAPE_TABLE<kSequenceEntries> Laid{};
  UINTN Next = 0;
  for (UINTN Index = 0; Index < kSequenceTables.Count; Index++) {
    const SOURCE_ENTRY* Table = kSequenceTables.Tables[Index];
    for (UINTN Entry = 0; Entry < TableSize(Table); Entry++) Laid.Entries[Next++] = Compact(Table[Entry]);
  }
  return Laid;
}
constexpr ESCAPE_TABLE<kSequenceEntries> SequenceTables = LayOutSequenceTables();

static_assert(sizeof(ESCAPE_ROOTS::Basic) == TableSize(RootBasic) * sizeof(ESCAPE_ENTRY));
static_assert(sizeof(ESCAPE_ROOTS::Short) == TableSize(RootShort) * sizeof(ESCAPE_ENTRY));

}  // namespace

constexpr ESCAPE_ROOTS EscapeRoots = {
    CompactTable<TableSize(RootBasic)>(RootBasic),
    CompactTable<TableSize(RootShort)>(RootShort),
};

const ESCAPE_ENTRY* EscapeNextTable(const ESCAPE_ENTRY* Entry) {
  return Entry->NextTable != 0 ? &SequenceTables.Entries[Entry->NextTable] : nullptr;
}

constexpr PLAIN_CHAR_ENTRY PlainCharTable[] = {
    {kDel, KEY_SET_TODAYS_TERMINALS, CHAR_BACKSPACE},  // the Backspace key of today's terminals
    {0, 0, 0},
};
