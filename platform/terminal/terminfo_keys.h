// The terminal's own key strings, from its terminfo entry.
#pragma once

#include <vector>

#include "platform/keys/key_decoder.h"

// The key strings of the current terminfo entry (set up by newterm or
// setupterm) that stand for a PC key, with that key's BIOS word.
std::vector<KeySequence> TerminfoKeySequences();
