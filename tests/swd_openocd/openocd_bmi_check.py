"""OpenOCD on the Cortex-M0 with the boot-mode index: it finds the SW-DP (DPIDR 0x0bb11477) and a
Cortex-M0, reads the index word at 0x10000E00 as a RAM loader leaves it (the flash page
written: the index, then erased words) and the ROM's pointer at 0x108; with R0 and PC set to
the routine that pointer names, a resume stores R0's low half as the index. The chip's memory
file is the second witness.

usage: openocd_bmi_check.py SWD_BUSPIRATE OPENOCD
"""
import struct
import sys

from ocd_bridge import Bridge, check, finish

BRIDGE, OPENOCD = sys.argv[1], sys.argv[2]
INDEX_AT = 0xE00

with Bridge(BRIDGE, OPENOCD, "m0-bmi-64k", "", 0) as b:
    b.openocd("halt")  # the chip's memory file now exists
    with open(b.state, "r+b") as f:
        f.seek(INDEX_AT)
        f.write(struct.pack("<I", 0x1230) + b"\xff" * 252)
    out = b.openocd("halt", "mdw 0x10000e00 2", "mdw 0x108", "reg r0 0xabcd4321",
                    "reg pc 0x1000", "resume", "sleep 100", "halt", "mdw 0x10000e00")
    check("SWD DPIDR 0x0bb11477" in out, "DPIDR of the SW-DP")
    check("Cortex-M0 r0p0 processor detected" in out, "a Cortex-M0")
    check("0x10000e00: 00001230 ffffffff" in out, "the index word as the loader wrote it")
    check("0x00000108: 00001001" in out, "the ROM's pointer to its index routine (odd)")
    check("0x10000e00: 00004321" in out, "the routine stored R0's low half")
    with open(b.state, "rb") as f:
        f.seek(INDEX_AT)
        check(f.read(4) == struct.pack("<I", 0x4321), "the memory file holds the new index")

finish()
