"""OpenOCD's lpc2000 driver (variant lpc54100, no calc_checksum) on the chip whose flash only its
ROM's IAP routine writes, with a work area in its SRAM: the driver runs the routine from a
BX r12 gate with a BKPT return in the work area, and the model runs that code. Probe, write
with erase, verify and the erase check. And its psoc4 driver on the chip flashed through SROM
calls: it writes SYSREQ and runs a BKPT-only algorithm, during whose run the call works. Probe,
flash info with the protection rows, mass erase, write and verify. The chips' memory files are
the second witness.

usage: openocd_rom_check.py SWD_BUSPIRATE OPENOCD
"""
import random
import sys

from ocd_bridge import REGION_HEADER, Bridge, check, finish

BRIDGE, OPENOCD = sys.argv[1], sys.argv[2]
SIZE = 512
# OpenOCD counts its waits in real time; 10 µs of the chip's time per half clock lets an IAP
# erase end within them.
SLOW_CLOCK = 10000

CONFIG = ("chip.cpu configure -work-area-phys 0x02000000 -work-area-size 0x4000 "
          "-work-area-backup 0\n"
          "flash bank chip.flash lpc2000 0 0x80000 0 0 chip.cpu lpc54100 12000\n")

rng = random.Random(20)
with Bridge(BRIDGE, OPENOCD, "m4-iap-512k", CONFIG, REGION_HEADER, SLOW_CLOCK) as b:
    # A vector table's first word in SRAM, as a bootable image has it.
    image = bytes([0x00, 0x10, 0x00, 0x02]) + bytes(rng.randrange(256) for _ in range(SIZE - 4))
    with open(b.path("image.bin"), "wb") as f:
        f.write(image)
    out = b.openocd("reset halt", "flash probe 0", "flash erase_check 0",
                    f"flash write_image erase {b.path('image.bin')} 0 bin",
                    f"verify_image {b.path('image.bin')} 0 bin", "flash erase_check 0",
                    before_init=["cortex_m reset_config sysresetreq"])
    check("flash 'lpc2000' found at 0x00000000" in out, "probe")
    check(out.count("successfully checked erase state") == 2, "erase checks run")
    check("#  0: 0x00000000 (0x8000 32kB) not erased" in out, "sector 0 written, the check finds it")
    check("wrote 32768 bytes" in out, "write_image with erase (its 32 KiB sector)")
    check(f"verified {SIZE} bytes" in out, "verify_image")
    check(b.flash(0, SIZE) == image, "the memory file holds the image")
    check(b.flash(SIZE, 256) == b"\xff" * 256, "the rest of the sector erased")

# The SROM chip: a protection bit of row 3 set beforehand, seen by flash info; mass erase clears
# the flash (erased to 0).
PSOC4 = ("chip.cpu configure -work-area-phys 0x20000000 -work-area-size 0x800 "
         "-work-area-backup 0\n"
         "flash bank chip.flash psoc4 0 0 0 0 chip.cpu\n")
with Bridge(BRIDGE, OPENOCD, "m0-srom-32k", PSOC4, REGION_HEADER, SLOW_CLOCK) as b:
    out = b.openocd("halt", "flash probe 0")  # the chip's memory file now exists
    with open(b.state, "r+b") as f:
        f.seek(REGION_HEADER)
        f.write(b"\x5a" * 256)  # old contents
        f.seek(REGION_HEADER + (32 << 10))
        f.write(b"\x08")  # protection row: row 3
    image = bytes(rng.randrange(256) for _ in range(SIZE))
    with open(b.path("image.bin"), "wb") as f:
        f.write(image)
    out = b.openocd("halt", "flash probe 0", "flash info 0", "psoc4 mass_erase 0",
                    f"flash write_image {b.path('image.bin')} 0 bin",
                    f"verify_image {b.path('image.bin')} 0 bin")
    check("PSoC4100/4200 legacy family detected" in out and "flash size = 32 KiB" in out,
          "probe: family from the ROM table, size from the geometry")
    check("#  3: 0x00000180 (0x80 0kB) protected" in out
          and "#  2: 0x00000100 (0x80 0kB) not protected" in out, "flash info: protection rows")
    check("protection open" in out, "flash info: chip protection open")
    check("psoc mass erase complete" in out, "mass erase")
    check(f"wrote {SIZE} bytes" in out and f"verified {SIZE} bytes" in out, "write and verify")
    check(b.flash(0, SIZE) == image and b.flash(SIZE, 256) == bytes(256),
          "the memory file: the image, and erased (0) after it")

finish()
