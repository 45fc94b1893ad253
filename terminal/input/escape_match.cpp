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
    if (Entry->NextTable == nullptr) break;
    Table = Entry->NextTable;
  }
  return Match;
}
