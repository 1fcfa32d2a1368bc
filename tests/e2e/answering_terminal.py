#!/usr/bin/env python3
"""A terminal that answers the program's start-up questions as a given
emulator does, and where nobody types.

    answering_terminal.py FORM GAP QUIET PROGRAM [ARGS...]

The program runs on a pty of 80 x 25 with TERM=rxvt-unicode (whose 88
colours are read with the terminal's own palette, so the program asks
about it). Once it has asked its questions (palette entries 7 and 15, then
the device attributes), the terminal answers in FORM: "rxvt" ends each
palette answer with a bare Esc as rxvt-unicode does, "xterm" with ST.
GAP is the time in seconds between two bytes of the answer (0: all in one
write; 0.7: a serial console or a congested ssh). For QUIET seconds after
the answers nothing is typed: the program must still run and show its info
screen, and must not have shown the drive menu. Then the user types Esc,
and the program must end with exit code 0 within a few seconds.

Prints what went wrong and exits 1; exits 0 when all held.
"""
import os
import pty
import select
import signal
import struct
import sys
import termios
import fcntl
import time

QUESTIONS = b"\x1b]4;7;?\x1b\\\x1b]4;15;?\x1b\\\x1b[c"
ANSWERS = {
    "rxvt": b"\x1b]4;7;rgb:e5e5/e5e5/e5e5\x1b\x1b]4;15;rgb:ffff/ffff/ffff\x1b\x1b[?1;2c",
    "xterm": b"\x1b]4;7;rgb:e5e5/e5e5/e5e5\x1b\\\x1b]4;15;rgb:ffff/ffff/ffff\x1b\\\x1b[?1;2c",
}


def main():
    form, gap, quiet = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    program = sys.argv[4:]
    answer = ANSWERS[form]
    env = {k: v for k, v in os.environ.items()
           if k not in ("NO_COLOR", "COLORTERM", "ZELBOR_LANG", "ZELBOR_PALETTE", "ESCDELAY")}
    env.update(TERM="rxvt-unicode", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execvpe(program[0], program, env)

    output = bytearray()
    status = None

    def pump(seconds):
        """Reads what the program writes for that long; False once it ended."""
        nonlocal status
        until = time.monotonic() + seconds
        while True:
            left = until - time.monotonic()
            if left <= 0:
                return True
            ready, _, _ = select.select([master], [], [], left)
            if ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    data = b""
                if not data:
                    _, status = os.waitpid(pid, 0)
                    return False
                output.extend(data)

    def fail(why):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        print("answering terminal (%s, %s s a byte): %s" % (form, gap, why))
        sys.exit(1)

    deadline = time.monotonic() + 10
    while QUESTIONS not in output:
        if time.monotonic() > deadline:
            fail("the program asked no questions: %r" % bytes(output[:200]))
        if not pump(0.05):
            fail("the program ended before it asked")
    asked_at = len(output)

    if gap == 0:
        os.write(master, answer)
    else:
        for i in range(len(answer)):
            os.write(master, answer[i:i + 1])
            if not pump(gap):
                fail("the program ended after %d bytes of the answer: %r" % (i + 1, answer[:i + 1]))
    if not pump(quiet):
        fail("the program ended by itself after the answers (exit status %s)" % status)
    shown = bytes(output)
    if b"Orbelind" not in shown:
        fail("the info screen was never shown")
    if b"aufwerk" in shown[asked_at:]:
        fail("the drive menu was shown: the answer was taken for keys")

    os.write(master, b"\x1b")
    if pump(5):
        fail("Esc typed after the answers did not end the program")
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        fail("the program ended with status %s, not exit code 0" % status)
    sys.exit(0)


main()
