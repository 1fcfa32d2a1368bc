// Emptying the keyboard's type-ahead buffer through DOS.
#pragma once

// Discards every key stroke that is waiting. A scan code that NextKeyCode
// keeps from an extended key is not the buffer's and survives.
void FlushKeyboard();
