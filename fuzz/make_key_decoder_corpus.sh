#!/usr/bin/env bash
# Makes the seed corpus of key_decoder_fuzz: records of [time][length]
# [bytes] (see the fuzz target) with the keys of xterm, tmux and the Linux
# console, the application keypad, Alt keys, mouse reports in both
# encodings, the terminal's answers (palette colours, device attributes),
# UTF-8, sequences in pieces around the Esc timeout, a flush, and a flood
# of Esc bytes.
set -euo pipefail
out="${1:-$(dirname "$0")/corpus/key_decoder_fuzz}"
mkdir -p "$out"
rm -f "$out"/*.bin
python3 - "$out" <<'PY'
import sys
out = sys.argv[1]
def record(time, data):
    data = data.encode("utf-8", "surrogateescape") if isinstance(data, str) else data
    return bytes([time, len(data)]) + data
seeds = {
    "keys": [record(0, "\x1b[A\x1bOP\x1b[1;5D\x1b[24~\x1b[15;2~\x1b[Zab\r\t\x7f")],
    "linux-console": [record(0, "\x1b[[A\x1b[[E\x1b[25~\x1b[1~\x1b[4~\r")],
    "alt-keys": [record(0, "\x1bq\x1b\r\x1b\t\x1b\x7f\x1b \x1b.\x1b!\x1b\x1bOQ\x1b\x1b")],
    "mouse": [record(0, "\x1b[<0;12;7M\x1b[<0;12;7m\x1b[<35;40;13M\x1b[M !\"\x1b[<64;1;1M")],
    "utf8": [record(0, "üäöÄÖÜß€中😀"), record(3, b"\xc3"), record(2, b"\xbc")],
    "pieces": [record(0, "\x1b["), record(5, "A"), record(60, "\x1b"), record(10, "q"),
               record(0, "\x1b[1;"), record(40, "5D")],
    "flush": [record(0, "\x1b"), record(0x80 | 2, "x"), record(0, "\x1b[<0;1"),
              record(0x80 | 1, "2;7M")],
    "keypad": [record(0, "\x1bOw\x1bOx\x1bOy\x1bOt\x1bOu\x1bOv\x1bOq\x1bOr\x1bOs\x1bOp"
                          "\x1bOn\x1bOj\x1bOk\x1bOm\x1bOo\x1bOM\x1bOE\x1bOl")],
    "answers": [record(0, "\x1b]4;7;rgb:e5e5/e5e5/e5e5\x1b\\\x1b]4;15;rgb:ff/ff/ff\x07"),
                record(3, "\x1b]4;rgb:aaaa/aa"), record(20, "aa/aaaa\x1b"), record(5, "\\"),
                record(0, "\x1b[?1;2c\x1b]11;rgb:0/0/0\x07\x1b\x1b]4;1;rgb:1/2/3\x07"),
                record(0, "\x1b]4"), record(60, "x")],
    # rxvt-unicode's bare Esc endings, once whole and once a byte at a time
    # (odd length: the answers due), and an answer too long to hold.
    "answers-rxvt": [record(0, "\x1b]4;7;rgb:e5e5/e5e5/e5e5\x1b\x1b]4;15;rgb:ffff/ffff/ffff\x1b\x1b[?1;2c")],
    "answers-slow": [record(100, c) for c in "\x1b]4;7;rgb:e5/e5/e5\x1b\x1b[?1;2c"] + [record(0, "x")],
    "answers-oversized": [record(0, "\x1b]4;7;" + "a" * 240), record(2, "\x1b[A"),
                          record(0, "\x1b[?" + "1;" * 120), record(1, "cq")],
    "esc-flood": [record(0, b"\x1b" * 255) for _ in range(8)],
    "csi-flood": [record(0, b"\x1b[" + b"1;" * 126 + b"9")],
    "controls": [record(0, bytes(range(0, 32)) + b"\x1b" + bytes(range(0, 32)))],
}
for name, records in seeds.items():
    with open(f"{out}/{name}.bin", "wb") as f:
        f.write(b"".join(records))
PY
