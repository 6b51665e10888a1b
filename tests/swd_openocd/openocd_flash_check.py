"""OpenOCD's own flash driver for the 0x40023C00 controller (stm32f2x), with no work area, so
that every step is single memory accesses through the buspirate adapter: it probes the chip
(device id, flash size, banks), programs two sectors, erases one of them, verifies the other,
locks the chip (read protection level 1: after a system reset the debugger reads no flash) and
unlocks it again, which erases the flash. The chip's memory file is the second witness.

usage: openocd_flash_check.py SWD_BUSPIRATE OPENOCD
"""
import random
import sys

from ocd_bridge import Bridge, check, finish

BRIDGE, OPENOCD = sys.argv[1], sys.argv[2]
SECTOR1 = 0x4000
SIZE = 256  # each single-access half-word costs the adapter a few milliseconds
ERASED = b"\xff" * SIZE

rng = random.Random(12)
with Bridge(BRIDGE, OPENOCD, "m4-dual-2m",
            "flash bank chip.flash stm32f2x 0x08000000 0 0 0 chip.cpu\n") as b:
    images = [bytes(rng.randrange(256) for _ in range(SIZE)) for _ in range(2)]
    for i, image in enumerate(images):
        with open(b.path(f"image{i}.bin"), "wb") as f:
            f.write(image)
    out = b.openocd("reset halt", "flash probe 0",
                    f"flash write_image {b.path('image0.bin')} 0x08000000 bin",
                    f"flash write_image {b.path('image1.bin')} {0x08000000 + SECTOR1:#x} bin",
                    "flash erase_sector 0 0 0",
                    f"verify_image {b.path('image1.bin')} {0x08000000 + SECTOR1:#x} bin",
                    f"dump_image {b.path('sector0.bin')} 0x08000000 {SIZE}",
                    "stm32f2x lock 0")
    check("device id = 0x10036419" in out and "flash size = 2048 KiB" in out
          and "Dual Bank 2048 kiB" in out and "probe inaccurate" not in out,
          "probe: device id, flash size word and both banks")
    check("no working area available" in out, "single memory accesses (no work area)")
    check(out.count(f"wrote {SIZE} bytes") == 2, "both images written")
    check("erased sectors 0 through 0" in out, "sector 0 erased")
    check(f"verified {SIZE} bytes" in out, "sector 1 verifies after sector 0's erase")
    check(open(b.path("sector0.bin"), "rb").read() == ERASED, "sector 0 reads erased")
    check(b.flash(0, SIZE) == ERASED and b.flash(SECTOR1, SIZE) == images[1],
          "the memory file: sector 0 erased, sector 1 programmed")
    check("stm32f2x locked" in out, "locked")

    # A system reset loads the new option bytes: at level 1 the debugger's flash reads fail.
    # Unlocking goes back to level 0, which erases the flash.
    out = b.openocd("reset halt", "catch {mdw 0x08004000}", "stm32f2x unlock 0", "reset halt",
                    f"dump_image {b.path('after.bin')} {0x08000000 + SECTOR1:#x} {SIZE}",
                    before_init=["cortex_m reset_config sysresetreq"])
    check("Failed to read memory" in out, "locked: flash unreadable to the debugger")
    check("stm32f2x unlocked" in out, "unlocked")
    check(open(b.path("after.bin"), "rb").read() == ERASED and b.flash(SECTOR1, SIZE) == ERASED,
          "unlocking erased the flash")

finish()
