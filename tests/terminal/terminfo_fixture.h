// Loads a terminfo entry by name for the key-string tests, away from the
// macros of <term.h>.
#pragma once

// Makes term the current terminfo entry; false when it is not installed.
bool UseTerminfoEntry(const char* term);
// Drops the current entry again.
void DropTerminfoEntry();
// A string capability of the current entry; nullptr when it has none.
const char* TerminfoKeyString(const char* name);
