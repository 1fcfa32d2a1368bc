// When the machine's screen goes to the terminal: at the terminal's pace,
// not the system's. While the system runs on without waiting, at most one
// frame per FrameIntervalMs reaches the terminal (the model stays exact;
// the terminal gets the state of the moment); whenever the system is about
// to wait (a key read, a timed wait, the end), the screen goes out at once,
// and so does the first frame after a wait, so a key's effect is never
// held back.
//
// A disk call that can take time is a wait too, but most are fast: the
// screen goes out at its start when a frame is due anyway, and otherwise
// as soon as one is due while the call still lasts (a helper thread paints
// then, while the system's thread is inside the call; what it paints is
// the presenter's business: the terminal host's paints a copy of the
// screen it took when the call began). A slow medium so shows every chunk
// being written, a fast one still gets no more than the rate.
//
// present is the front end's painter: it sends the screen and says whether
// anything went out. Every call of it, from either thread, happens under
// one lock, which SlowCallStarts and SlowCallEnds take too: once
// SlowCallEnds has returned, the helper paints nothing more for that call.
// The helper thread runs from StartFramePacingHelper to
// StopFramePacingHelper (the terminal host's take and hand-back of the
// terminal); without it a slow call's frame waits for the next present.
// It has an alternate signal stack of its own, so that the crash handler
// can hand the terminal back from it too, and every other signal blocked,
// so that the program's signals are noted on the system's thread.
#pragma once

#include <cstdint>

constexpr std::uint64_t FrameIntervalMs = 17;  // just under 60 frames a second

using FramePresenter = bool (*)();

// The system changed the screen and runs on: a frame now when one is due
// (or the last wait has just ended), else the change waits for the next.
void PaceFrame(FramePresenter present);
// The system is about to wait: the screen goes out now, and the first
// frame after the wait will not wait for the pace.
void PresentBeforeWait(FramePresenter present);
// A disk call that can take time begins and ends.
void SlowCallStarts(FramePresenter present);
void SlowCallEnds();
// Starts the helper thread that paints while a slow call lasts, and ends
// and joins it (before the painter it calls goes away).
void StartFramePacingHelper();
void StopFramePacingHelper();
// Forgets the last frame, so the next one goes out at once (a new start).
void ResetFramePacing();

// The clock the pacing reads (the steady clock unless a test sets one;
// nullptr puts the steady clock back), the helper thread's too: it waits in
// real time, a frame interval at most, and paints once this clock says the
// frame is due. A test's clock may be read from the helper thread.
void SetPacingClock(std::uint64_t (*clock)());
