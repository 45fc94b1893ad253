#include "terminal/input/escape_match.h"

namespace {

const ESCAPE_ENTRY* FindEntry(const ESCAPE_ENTRY* Table, CHAR16 Char, UINT8 KeySet) {
  for (; Table->MatchChar != 0; ++Table) {
    if (Table->MatchChar == Char && (Table->KeySetMask & KeySet) != 0) return Table;
  }
  return nullptr;
}

}  // namespace

ESCAPE_MATCH MatchEscape(const ESCAPE_ENTRY* Table, const CHAR16* Chars, UINTN Count, UINT8 KeySet) {
  ESCAPE_MATCH Match = {nullptr, 0};
  while (Match.Matched < Count) {
    const ESCAPE_ENTRY* Entry = FindEntry(Table, Chars[Match.Matched], KeySet);
    if (Entry == nullptr) return {nullptr, Match.Matched};
    Match = {Entry, Match.Matched + 1};
    Table = EscapeNextTable(Entry);
    if (Table == nullptr) break;
  }
  return Match;
}

CHAR16 PlainCharKey(CHAR16 Char, UINT8 KeySet) {
  for (const PLAIN_CHAR_ENTRY* Entry = PlainCharTable; Entry->MatchChar != 0; ++Entry) {
    if (Entry->MatchChar == Char && (Entry->KeySetMask & KeySet) != 0) return Entry->Char;
  }
  return Char;
}
