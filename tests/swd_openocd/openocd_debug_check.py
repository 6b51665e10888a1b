"""OpenOCD's reset halt, breakpoints and watchpoints on each core type of the model: the FPB and
DWT it finds (comparator counts), the FPB enabled after the reset, the core stopped at the reset
vector of the flash's vector table, breakpoints in the comparator format of the FPB's revision
and a watchpoint in a DWT comparator.

usage: openocd_debug_check.py SWD_BUSPIRATE OPENOCD
"""
import re
import sys

from ocd_bridge import Bridge, check, finish

BRIDGE, OPENOCD = sys.argv[1], sys.argv[2]

# preset, breakpoints, FP_CTRL with the unit enabled, FP_COMP0 and FP_COMP1 for breakpoints at
# 0x08000100 and 0x08000102 (revision 1: REPLACE selects the half-word; revision 2: the address)
CORES = [
    ("m4-dual-2m", 6, 0x00000261, 0x48000101, 0x88000101),
    ("m7-single-1m", 8, 0x10000081, 0x08000101, 0x08000103),
]


def words(out, addr):
    m = re.search(rf"0x{addr:08x}: ((?:[0-9a-f]{{8}} ?)+)", out)
    return [int(w, 16) for w in m.group(1).split()] if m else []


for preset, breakpoints, fp_ctrl, comp0, comp1 in CORES:
    with Bridge(BRIDGE, OPENOCD, preset) as b:
        # A vector table in flash (SP 0x20001000, reset handler 0x08000141), written through
        # the flash controller's registers, for the reset to fetch.
        out = b.openocd("halt", "mww 0x40023C04 0x45670123", "mww 0x40023C04 0xCDEF89AB",
                        "mww 0x40023C10 0x201", "mww 0x08000000 0x20001000",
                        "mww 0x08000004 0x08000141",
                        "reset halt", "bp 0x08000100 2 hw", "bp 0x08000102 2 hw",
                        "mdw 0xE0002000 4", "wp 0x20000010 4 w", "resume", "halt",
                        "mdw 0xE0001020 3")
        check(f"target has {breakpoints} breakpoints, 4 watchpoints" in out,
              f"{preset}: FPB and DWT comparators found")
        check("Failed to enable the FPB" not in out and "halted due to" in out,
              f"{preset}: reset halt stops the core")
        check("pc: 0x08000140 msp: 0x20001000" in out, f"{preset}: stopped at the reset vector")
        check(words(out, 0xE0002000) == [fp_ctrl, 0x20000000 if preset.startswith("m4") else 0,
                                         comp0, comp1],
              f"{preset}: FPB enabled, breakpoints in its comparators "
              f"{[hex(w) for w in words(out, 0xE0002000)]}")
        # Address, size as a mask of 2 bits, function 6: data write.
        check(words(out, 0xE0001020) == [0x20000010, 2, 6],
              f"{preset}: watchpoint in DWT comparator 0 {[hex(w) for w in words(out, 0xE0001020)]}")

finish()
