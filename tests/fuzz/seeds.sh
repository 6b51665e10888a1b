#!/usr/bin/env bash
# tests/fuzz/seeds.sh BUILD OUT: the seed corpus of every fuzz target, one directory per target
# under OUT, made by the peers the tests use: srec_cat and Python's intelhex for the text
# formats, jedutil for JEDEC, prjbuild for project files, the tests' board set-up for the
# settings file and the kernel command line. POF and the serial-number list have no peer; their
# seeds are written here in the layouts the HostKit tests build.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d /tmp/fuzz-seeds.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 - <<'PY'
import random
random.seed(12)
open("image.bin", "wb").write(bytes(random.randrange(256) for _ in range(300)))
open("small.bin", "wb").write(bytes(range(40)))
PY

d="$out/fuzz_load_intel_hex"; mkdir -p "$d"
srec_cat image.bin -binary -offset 0x1F0 -o "$d/srec_cat.hex" -intel
srec_cat image.bin -binary -offset 0x12340 -o "$d/segment.hex" -intel -address-length=3
srec_cat image.bin -binary -offset 0x20000 -o "$d/linear.hex" -intel -address-length=4
/usr/bin/python3 - "$d/intelhex.hex" <<'PY'
import sys, intelhex
h = intelhex.IntelHex()
h.frombytes(open("small.bin", "rb").read(), offset=0x10)
h.start_addr = {"EIP": 0x1234}
h.write_hex_file(sys.argv[1])
PY

d="$out/fuzz_load_srecord"; mkdir -p "$d"
for length in 2 3 4; do
  srec_cat image.bin -binary -offset 0x100 -o "$d/s$((length - 1)).srec" -motorola \
    -address-length=$length
done

d="$out/fuzz_load_titxt"; mkdir -p "$d"
srec_cat image.bin -binary -offset 0x40 -o "$d/image.txt" -ti-txt
srec_cat small.bin -binary -offset 0xFF0 small.bin -binary -offset 0x10 -o "$d/two.txt" -ti-txt

# The address-placing loaders' inputs start with one byte that chooses the call's destination
# offset (high half) and source start (low half) from a table of edges (load_file_fuzz.cpp):
# every seed goes in with 0x00 (both 0) and with 0x34 (0x40 and 0x1F0).
for d in "$out/fuzz_load_intel_hex" "$out/fuzz_load_srecord" "$out/fuzz_load_titxt"; do
  /usr/bin/python3 - "$d" <<'PY'
import os, sys
d = sys.argv[1]
for name in sorted(os.listdir(d)):
    data = open(os.path.join(d, name), "rb").read()
    os.remove(os.path.join(d, name))
    for call in (0x00, 0x34):
        open(os.path.join(d, "%02x_%s" % (call, name)), "wb").write(bytes([call]) + data)
PY
done

# The binary loader's input starts with the call's values (lane, destination offset, source
# start, buffer size in 16-byte units, sum flag); srec_cat cuts the file content.
d="$out/fuzz_load_binary"; mkdir -p "$d"
srec_cat image.bin -binary -crop 0 64 -o piece.bin -binary
for call in "0 0 0 255 1" "3 8 1 4 0" "7 0 2 2 1" "8 5 3 1 0" "9 0 0 16 0"; do
  /usr/bin/python3 - "$d/lane_${call// /_}" $call <<'PY'
import sys
name, *values = sys.argv[1:]
open(name, "wb").write(bytes(int(v) for v in values) + open("piece.bin", "rb").read())
PY
done

# JEDEC: jedutil writes fuse maps from its binary form (a big-endian fuse count, the fuses
# packed LSB first).
d="$out/fuzz_load_jedec"; mkdir -p "$d"
for count in 100 2194; do
  /usr/bin/python3 - "fuses$count.bin" "$count" <<'PY'
import sys, random
random.seed(int(sys.argv[2]))
count = int(sys.argv[2])
packed = bytes(random.randrange(256) for _ in range((count + 7) // 8))
open(sys.argv[1], "wb").write(count.to_bytes(4, "big") + packed)
PY
  jedutil -convert "fuses$count.bin" "$d/fuses$count.jed" >/dev/null
done

# POF: the 12-byte header, then tagged packets (tag, 32-bit length, body), as the loader tests
# build them: a device name, fuse data in packed and partial packets, and the end packet.
d="$out/fuzz_load_pof"; mkdir -p "$d"
/usr/bin/python3 - "$d" <<'PY'
import struct, sys
def packet(tag, body):
    return struct.pack("<HI", tag, len(body)) + body
header = b"POF".ljust(12, b"\0")
name = packet(2, b"EPM5064\0")
tag17 = packet(17, struct.pack("<IHIH", 0, 0, 12, 0) + b"\xff\x0f")
tag24 = packet(24, b"\0" * 6 + struct.pack("<IH", 16, 0) + b"\x01\x02")
tag7 = packet(7, struct.pack("<5H", 1, 2, 1, 1, 0xFF) + b"\0\0\x81")
end = packet(8, b"")
files = {"packed": header + name + tag17 + end, "partial": header + name + tag17 + tag24 + end,
         "expanded": header + tag7 + end}
for label, data in files.items():
    open(f"{sys.argv[1]}/{label}.pof", "wb").write(data)
PY

# The serial-number list: value lines with masks, a blank line, a file line.
d="$out/fuzz_sn_list"; mkdir -p "$d"
printf '0 10 41 42 43|0F\n1 0 FF\n' >"$d/values"
printf '\n0 1f 30 31 32 33\r\n' >"$d/blank_line"
printf 'ABCD' >"$out/sn.bin"
printf '0 -f 4 %s\n' "$out/sn.bin" >"$d/file_line"

d="$out/fuzz_project"; mkdir -p "$d"
prjbuild="$build/sim/tools/prjbuild/prjbuild"
printf 'program' >algo.bin
printf 'fpga' >fpga.bin
"$prjbuild" -o "$d/one.prj" --device CHIP --desc "one buffer" --ops Read,Program \
  --algo algo.bin --buf-pattern 64:1 >/dev/null
"$prjbuild" -o "$d/full.prj" --device CHIP --desc "two images, three buffers" \
  --ops Erase,Program,Verify --autoseq 12 --alg-kind 1 --algo algo.bin --fpga0 fpga.bin \
  --fpga1 fpga.bin --buf-pattern 32:2 --buf-fill 16:255 --buf-pattern 8:3 --count-left 5 \
  >/dev/null
"$prjbuild" -o "$d/locked.prj" --device CHIP --desc locked --algo algo.bin \
  --buf-fill 4:0 --count-left 0 --key 1234 >/dev/null

# Group files as the PC writes them (CR LF lines, three per member), and ones the board refuses.
d="$out/fuzz_group"; mkdir -p "$d"
printf 'Project Num:2\r\nOption:1\r\n\r\n\r\nm0.prj\r\n1\r\n\r\nm1.prj\r\n 2\r\n' >"$d/two"
printf 'Project Num: 1\r\nOption:0\r\n\r\nx\r\nm1.prj\r\n40\r\n' >"$d/option_0"
printf 'Project Num:33\r\nOption:1\r\n' >"$d/count_33"
printf 'Project Num:1\r\nOption:1\r\n\r\n\r\n../m0.prj\r\n1\r\n' >"$d/outside"
printf 'Project Num:1\r\nStop:1\r\n' >"$d/no_option"

"$build/tests/fuzz/fuzz_board_seeds" "$out"
# The settings file's old 60-byte layout: five 32-bit words, then the version text.
/usr/bin/python3 - "$out/settings/old" <<'PY'
import struct, sys
open(sys.argv[1], "wb").write(struct.pack("<5i", 1, 1, 1, 0, 0) + b"0.9;old".ljust(40, b"\0"))
PY
mv "$out/settings" "$out/fuzz_settings"
mv "$out/ispsn" "$out/fuzz_ispsn"
