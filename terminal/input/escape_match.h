// The one walk of the escape tables: what a run of characters comes to under a key
// set. The decoder matches each received character with it, from the table its
// pending sequence has reached; the console tool's key report matches whole runs
// from a root. Pure: it reads the constant tables and nothing else. The same holds
// for the characters that stand for another key outside a sequence.
#pragma once

#include "terminal/input/escape_tables.h"

struct ESCAPE_MATCH {
  // The entry of the last character matched: a leaf (the run is a whole sequence),
  // a branch (the run is the start of one); null when no entry applies to a character.
  const ESCAPE_ENTRY* Entry;
  // Characters taken: up to and including the one Entry matched, or before the one
  // that matched nothing.
  UINTN Matched;
};

// Matches Chars[0..Count) from Table, each character in the table that the previous
// one's branch leads to. At each step the first entry with the character whose mask
// shares a bit with KeySet wins, and no step is retried. Stops at a leaf, at a
// character that no entry applies to, or after the last character.
ESCAPE_MATCH MatchEscape(const ESCAPE_ENTRY* Table, const CHAR16* Chars, UINTN Count, UINT8 KeySet);

// The character that Char stands for outside a sequence under KeySet
// (PlainCharTable): DEL as backspace in the set of today's terminals; otherwise Char.
CHAR16 PlainCharKey(CHAR16 Char, UINT8 KeySet);
