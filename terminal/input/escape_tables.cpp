// The escape-sequence tables as the decoder walks them: the compiler lays the tables
// that the roots of terminal/input/key_sets.h reach out one after the other in
// four-byte entries, each branch naming where its next table starts.
#include "terminal/input/escape_tables.h"

#include "core/build_options.h"
#include "include/uefi/simple_text_in.h"
#include "terminal/terminal_device.h"

namespace {

using namespace KeySequences;

// An entry as this build lays it out. Without REMOTE_RESET_SEQUENCE the roots' ESC R
// branch becomes a leaf that applies in no key set, so that ESC R is abandoned at
// the R, its characters become ordinary keys, and the reset's tables are left out.
constexpr SOURCE_ENTRY AsBuilt(const SOURCE_ENTRY& Entry) {
  if (!REMOTE_RESET_SEQUENCE && Entry.NextTable == kResetBranch.NextTable) return Key(u'R', SCAN_SYSTEM_RESET, 0);
  return Entry;
}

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
    const SOURCE_ENTRY Entry = AsBuilt(*Table);
    if (Entry.NextTable == nullptr) continue;
    UINTN Index = 0;
    while (Index < List->Count && List->Tables[Index] != Entry.NextTable) Index++;
    if (Index == List->Count) List->Tables[List->Count++] = Entry.NextTable;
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
constexpr ESCAPE_ENTRY Compact(const SOURCE_ENTRY& Source) {
  const SOURCE_ENTRY Entry = AsBuilt(Source);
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
