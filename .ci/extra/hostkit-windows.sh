#!/usr/bin/env bash
# HostKit for Windows: builds the 32- and 64-bit DLLs with mingw-w64, checks that their exports
# are undecorated, runs the Windows test program under wine in a fresh prefix, and checks the
# files it wrote with srecord and against the Linux build of the same library.
# Runs by hand too: .ci/extra/hostkit-windows.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
scripts/install-deps.sh

exports=(LoadFile SaveFile Checksum CalCulateProjectChecksum CreateTmpFile
         SNInit SNInc BeginProgrammingSN FailedProgrammingSN SNPrompt SNToBuffer)
work=$(mktemp -d /tmp/hostkit-wine.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT

fail() { echo "hostkit-windows: $*" >&2; exit 1; }

# The Linux build, for byte-for-byte comparison of the outputs.
cmake -S hostkit -B build/hk-linux -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/hk-linux >/dev/null

for arch in i686 x86_64; do
  build="build/hk-win-$arch"
  cmake -S hostkit -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" >/dev/null
  cmake --build "$build" >/dev/null
  case $arch in
    i686) pe=pei-i386 bits=32 ;;
    x86_64) pe=pei-x86-64 bits=64 ;;
  esac
  for file in "$build/HostKit.dll" "$build/hk_wine_test.exe"; do
    "$arch-w64-mingw32-objdump" -f "$file" | grep -q "file format $pe" ||
      fail "$arch: $file is not $pe"
  done

  # Exports: every name present, exactly as written (no leading underscore, no @n suffix).
  table=$("$arch-w64-mingw32-objdump" -p "$build/HostKit.dll" |
          sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NF>=3 {print $3}')
  for name in "${exports[@]}"; do
    grep -qx "$name" <<<"$table" || fail "$arch: export $name missing or decorated"
  done
  if grep -E '[@]|^_' <<<"$table"; then fail "$arch: decorated exports"; fi
  imports=$("$arch-w64-mingw32-objdump" -p "$build/HostKit.dll" | awk '/DLL Name/ {print $3}')
  if grep -iE 'libstdc|libgcc|libwinpthread' <<<"$imports"; then
    fail "$arch: HostKit.dll needs the mingw runtime DLLs"
  fi

  run="$work/run-$arch"
  mkdir -p "$run"
  cp "$build"/*.dll "$build"/hk_wine_test.exe "$run/"
  (cd "$run" && timeout 600 wine hk_wine_test.exe >"$run/log.txt" 2>&1) || true
  cat "$run/log.txt"
  # The pass line names the pointer width the test program ran with: a 64-bit wine alone
  # cannot run the 32-bit program, so a missing wine32 shows here and not in wine's exit code.
  grep -q "^HOSTKIT WINE TEST: PASS (.*, $bits-bit)" "$run/log.txt" ||
    fail "$arch: the wine test did not pass as a $bits-bit program"

  # The writers' output read back by srecord gives the buffer again.
  srec_cmp "$run/out.hex" -intel "$run/pattern.bin" -binary || fail "$arch: out.hex differs"
  srec_cmp "$run/out.srec" "$run/pattern.bin" -binary || fail "$arch: out.srec differs"
  # The JEDEC file read by jedutil gives the fuses back, and jedecparse agrees on its checksum.
  jedutil -convert "$run/out.jed" "$run/jedutil.bin" >/dev/null || fail "$arch: jedutil rejects out.jed"
  /usr/bin/python3 - "$run/jedutil.bin" "$run/fuses.bin" <<'PY' || fail "$arch: jedutil fuses differ"
import sys
packed, fuses = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
count = int.from_bytes(packed[:4], "big")
bits = bytes((packed[4 + k // 8] >> (k % 8)) & 1 for k in range(count))
sys.exit(0 if bits == fuses else 1)
PY
  parse=$(jedecparse "$run/out.jed" 2>&1)
  grep -q "Device : 100 Fuses" <<<"$parse" || fail "$arch: jedecparse: $parse"
  sums=$(sed -n 's/.*Checksum calculated: 0x\([0-9a-f]*\),Checksum from file 0x\([0-9a-f]*\).*/\1 \2/p' <<<"$parse")
  read -r calculated stated <<<"$sums"
  [ -n "$calculated" ] && [ "$calculated" = "$stated" ] || fail "$arch: jedecparse checksums: $parse"

  # The Linux build writes the same bytes from the same buffer.
  /usr/bin/python3 - "$root/build/hk-linux/libHostKit.so" "$run" <<'PY'
import ctypes, sys, filecmp, os
lib = ctypes.CDLL(sys.argv[1])
run = sys.argv[2]
os.chdir(run)
def wide(path):
    return ctypes.create_string_buffer((path + "\0").encode("utf-16-le"))
args = [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int32] + [ctypes.c_uint32] * 4 + [ctypes.c_void_p] * 2
lib.SaveFile.argtypes = args
for fmt, source, name, length in ((1, "pattern.bin", "out.hex", 0), (2, "pattern.bin", "out.srec", 0),
                                  (3, "fuses.bin", "out.jed", 100)):
    mine = "linux/" + name
    os.makedirs("linux", exist_ok=True)
    record = ctypes.create_string_buffer(128)
    record[0:7], record[60:64], record[96] = b"GAL16V8", b"ACME", 20
    if fmt == 3:
        os.rename(name, "windows-" + name)
        mine, name = name, "windows-" + name  # the title line holds the path as given
    rc = lib.SaveFile(0, wide(source), wide(mine), fmt, 0, 0, length, 0, record, None)
    if rc != 0 or not filecmp.cmp(mine, name, shallow=False):
        sys.exit("hostkit-windows: %s differs between the Windows and the Linux build" % name)
PY
done
echo "hostkit-windows: both DLLs pass"
