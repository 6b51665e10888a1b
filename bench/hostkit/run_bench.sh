#!/usr/bin/env bash
# Runs the HostKit benchmarks once and judges them: LoadFile at least 5 times faster than
# srec_cat on the same 64 MiB image, the checksums at least half the plain memory sum's speed.
# Usage: bench/hostkit/run_bench.sh [build dir holding bench/hostkit/hostkit_bench]
set -euo pipefail
build=${1:-build/hostkit}
bin="$build/bench/hostkit/hostkit_bench"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bin" --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null
/usr/bin/python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def time_of(prefix):
    return next(b["real_time"] for n, b in runs.items() if n.startswith(prefix))
def speed_of(prefix):
    return next(b["bytes_per_second"] for n, b in runs.items() if n.startswith(prefix))
ok = True
for fmt in ("intel_hex", "srecord"):
    ours, peer = time_of("HostKitLoad/" + fmt), time_of("SrecCat/" + fmt)
    ratio = peer / ours
    ok &= ratio >= 5
    print(f"LoadFile {fmt:9}: {ours:8.1f} ms, srec_cat {peer:8.1f} ms, {ratio:5.1f}x (need 5x)")
plain = speed_of("PlainSum")
for name in ("ChecksumMode/0", "ChecksumMode/16", "ChecksumMode/32", "ChecksumMode/48", "ProjectChecksum"):
    share = speed_of(name) / plain
    ok &= share >= 0.5
    print(f"{name:16}: {speed_of(name)/2**30:6.2f} GiB/s, {share:4.2f} of memory read {plain/2**30:.2f} GiB/s (need 0.50)")
print("PASS" if ok else "FAIL")
sys.exit(0 if ok else 1)
PY
