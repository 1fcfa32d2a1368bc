// What the user is told on standard error after quitting the full-screen
// program with q or Esc on the notice of a too small terminal: the exit
// code is the normal end's, so a protection that was being written, and
// that the quit stopped and took away, would otherwise go unsaid.
#pragma once

#include <string>

// The line (with its line end) after a run of the full-screen program that
// ended with exit_code, from the machine's and the disk protection's state
// as the run left them; image_a and image_b are the drives' paths. Empty
// when there is nothing to say: the run did not end by the quit key, or
// the quit stopped no writing.
std::string QuitNote(int exit_code, const std::string& image_a, const std::string& image_b);
