"""OpenOCD, through its buspirate adapter, finds the model's DPIDR, halts the core, reads and
writes memory, loads an Intel HEX image into SRAM and (through the flash controller's own
registers) into flash, verifies it and dumps the same bytes; the chip's memory file holds them.

usage: openocd_check.py SWD_BUSPIRATE OPENOCD
"""
import random
import re
import sys

import intelhex

from ocd_bridge import Bridge, check, finish

BRIDGE, OPENOCD = sys.argv[1], sys.argv[2]
SRAM, FLASH = 0x20000000, 0x08000000

with Bridge(BRIDGE, OPENOCD, "m4-dual-2m") as b:
    rng = random.Random(7)
    image = intelhex.IntelHex()
    for i in range(8192):
        image[SRAM + i] = rng.randrange(256)
    for i in range(4096):
        image[FLASH + i] = rng.randrange(256)
    hexfile = b.path("image.hex")
    image.write_hex_file(hexfile)
    sram_dump = b.path("sram.bin")
    flash_dump = b.path("flash.bin")

    out = b.openocd("halt", "mdw 0xE000EDF0",
                    "mww 0x20000100 0xA5C3E187", "mdw 0x20000100",
                    "mwh 0x20000102 0x1234", "mdw 0x20000100",
                    "mww 0x40023C04 0x45670123", "mww 0x40023C04 0xCDEF89AB",
                    "mww 0x40023C10 0x201",
                    f"load_image {hexfile}", f"verify_image {hexfile}",
                    f"dump_image {sram_dump} {SRAM:#x} 8192",
                    f"dump_image {flash_dump} {FLASH:#x} 4096")
    check("SWD DPIDR 0x2ba01477" in out, "DPIDR found")
    check("Cortex-M4 r0p1 processor detected" in out, "core identified from CPUID")
    dhcsr = re.search(r"0xe000edf0: ([0-9a-f]{8})", out)
    check(dhcsr is not None and int(dhcsr.group(1), 16) & 0x20003 == 0x20003,
          "core halted (S_HALT, C_HALT, C_DEBUGEN)")
    words = re.findall(r"0x20000100: ([0-9a-f]{8})", out)
    check(words == ["a5c3e187", "1234e187"], f"word and half-word writes read back {words}")
    check("verified 12288 bytes" in out, "verify_image passes")
    check(open(sram_dump, "rb").read() == image.tobinstr(SRAM, SRAM + 8191),
          "dump_image of SRAM gives the image")
    check(open(flash_dump, "rb").read() == image.tobinstr(FLASH, FLASH + 4095),
          "dump_image of flash gives the image")
    check(b.flash(0, 4096) == image.tobinstr(FLASH, FLASH + 4095),
          "the chip's memory file holds the programmed flash")

    # Flash only clears bits: writing zeros over the image and dumping shows zeros, and a
    # second load of the image cannot bring the ones back, which verify_image must notice.
    out = b.openocd("halt", "mww 0x40023C04 0x45670123", "mww 0x40023C04 0xCDEF89AB",
                    "mww 0x40023C10 0x201", "mww 0x08000000 0", f"load_image {hexfile}",
                    f"verify_image {hexfile}")
    check("verified" not in out and "diff 0 address 0x08000000. Was 0x00" in out,
          "verify_image reports the word that cannot be reprogrammed")

finish()
