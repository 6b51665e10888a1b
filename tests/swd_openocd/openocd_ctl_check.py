"""OpenOCD's own flash drivers for the half-word controller (stm32f1x) and the PECR controller
(stm32lx), with no work area, so that they fall back to single half-word or word writes with
busy polls through the buspirate adapter; and the keyed-command and direct-write controllers,
for which OpenOCD has no driver, through their registers with mww, mdw, load_image and
verify_image. The chip's memory file is the second witness.

usage: openocd_ctl_check.py SWD_BUSPIRATE OPENOCD
"""
import random
import re
import sys

from ocd_bridge import REGION_HEADER, Bridge, check, finish

BRIDGE, OPENOCD = sys.argv[1], sys.argv[2]
SIZE = 256  # each single access costs the adapter a few milliseconds
rng = random.Random(19)


def image_file(b, name, size=SIZE):
    data = bytes(rng.randrange(256) for _ in range(size))
    with open(b.path(name), "wb") as f:
        f.write(data)
    return data


# OpenOCD counts its busy polls in milliseconds of real time; 10 µs of the chip's time per half
# clock lets the erases end within them.
SLOW_CLOCK = 10000

# The half-word controller with stm32f1x: probe, erase and write, verify, the option bytes,
# the read protection through a reset, and the unlock's mass erase.
with Bridge(BRIDGE, OPENOCD, "m0-halfword-64k",
            "flash bank chip.flash stm32f1x 0x08000000 0 0 0 chip.cpu\n",
            REGION_HEADER, SLOW_CLOCK) as b:
    image = image_file(b, "image.bin")
    out = b.openocd("reset halt", "flash probe 0",
                    f"flash write_image erase {b.path('image.bin')} 0x08000000 bin",
                    f"verify_image {b.path('image.bin')} 0x08000000 bin",
                    "stm32f1x options_read 0", "stm32f1x lock 0")
    check("flash size = 64 KiB" in out or "flash size = 64kbytes" in out, "probe: flash size")
    check("device id = 0x20006440" in out, "probe: device id from the debug MCU block at 0x40015800")
    check(f"wrote {SIZE} bytes" in out, "write_image with erase")
    check(f"verified {SIZE} bytes" in out, "verify_image")
    check(b.flash(0, SIZE) == image, "the memory file holds the image")
    check("read protection: off" in out or "Readout Protection Off" in out, "options_read: level 0")
    check("stm32f1x locked" in out or "locked" in out.lower(), "locked")
    out = b.openocd("reset halt", "catch {mdw 0x08000000}", "stm32f1x unlock 0", "reset halt",
                    f"dump_image {b.path('after.bin')} 0x08000000 {SIZE}",
                    before_init=["cortex_m reset_config sysresetreq"])
    check("Failed to read memory" in out, "level 1 after the reset: flash unreadable")
    check("unlocked" in out, "unlocked")
    check(open(b.path("after.bin"), "rb").read() == b"\xff" * SIZE
          and b.flash(0, SIZE) == b"\xff" * SIZE, "the unlock erased the flash")

# The PECR controller with stm32lx: erase and write, verify, an EEPROM word by mww after the
# PECR keys, and the mass erase through the read protection, which leaves flash and EEPROM 0.
FLASH_L = 128 << 10
with Bridge(BRIDGE, OPENOCD, "m3-eeprom-128k",
            "flash bank chip.flash stm32lx 0x08000000 0 0 0 chip.cpu\n",
            REGION_HEADER, SLOW_CLOCK) as b:
    image = image_file(b, "image.bin")
    out = b.openocd("reset halt", "flash probe 0",
                    f"flash write_image erase {b.path('image.bin')} 0x08000000 bin",
                    f"verify_image {b.path('image.bin')} 0x08000000 bin",
                    "mww 0x40023C0C 0x89ABCDEF", "mww 0x40023C0C 0x02030405",
                    "mww 0x08080010 0x12345678", "sleep 10", "mdw 0x08080010")
    check("flash size is 128kb" in out, "probe: flash size")
    check("wrote 4096 bytes" in out, "write_image with erase (its 4 KiB sector)")
    check(f"verified {SIZE} bytes" in out, "verify_image")
    check(b.flash(0, SIZE) == image, "the memory file holds the image")
    check("0x08080010: 12345678" in out, "an EEPROM word written by mww reads back")
    check(b.flash(FLASH_L + 0x10, 4) == bytes([0x78, 0x56, 0x34, 0x12]), "the EEPROM holds it")
    out = b.openocd("reset halt", "stm32lx mass_erase 0",
                    before_init=["cortex_m reset_config sysresetreq"])
    check("mass erase complete" in out or "stm32lx mass erase complete" in out, "mass erase")
    check(b.flash(0, SIZE) == bytes(SIZE) and b.flash(FLASH_L, 4096) == bytes(4096),
          "flash and EEPROM erased to 0")

# The keyed-command controller: a word programmed through its address, data and command
# registers, then read back and verified from the flash at 0.
with Bridge(BRIDGE, OPENOCD, "m4-keyed-128k", "", REGION_HEADER) as b:
    words = [rng.randrange(1 << 32) for _ in range(4)]
    cmds = []
    for i, w in enumerate(words):
        cmds += [f"mww 0x4000F80C {4 * i:#x}", f"mww 0x4000F810 {w:#x}",
                 "mww 0x4000F800 0xA5A50101", "mdw 0x4000F800"]
    with open(b.path("words.bin"), "wb") as f:
        f.write(b"".join(w.to_bytes(4, "little") for w in words))
    out = b.openocd("halt", *cmds, "mdw 0 4", f"verify_image {b.path('words.bin')} 0 bin",
                    "mww 0x4000F800 0x00000105", "mdw 0x4000F800")
    check(re.search(r"0x00000000: " + " ".join(f"{w:08x}" for w in words), out) is not None,
          "the words programmed read back")
    check("verified 16 bytes" in out, "verify_image")
    check(b.flash(0, 16) == open(b.path("words.bin"), "rb").read(), "the memory file holds them")
    check(re.search(r"0x4000f800: 00000100", out) is not None, "a command without the key is not taken")

# The direct-write controller: the key, load_image straight to the flash, verify_image, and a
# sector erase by its registers.
with Bridge(BRIDGE, OPENOCD, "m4-direct-256k", "", REGION_HEADER, SLOW_CLOCK) as b:
    image = image_file(b, "image.bin")
    out = b.openocd("halt", "mww 0x40020000 0xAAAAAAAA",
                    f"load_image {b.path('image.bin')} 0 bin",
                    f"verify_image {b.path('image.bin')} 0 bin", "mdw 0x40020004")
    check(f"verified {SIZE} bytes" in out, "load_image and verify_image")
    check(b.flash(0, SIZE) == image, "the memory file holds the image")
    check("0x40020004: 00000000" in out, "no write flagged busy or refused")
    out = b.openocd("halt", "mww 0x40020000 0xAAAAAAAA", "mww 0x40020008 0",
                    "mww 0x40020030 0", "mww 0x40020014 0xA5A55A5A",
                    "set n 0; while {([read_memory 0x40020004 32 1] & 3) && $n < 500} {incr n}",
                    "echo \"busy polls $n\"", "mdw 0 4")
    polls = re.search(r"busy polls (\d+)", out)
    check(polls is not None and 0 < int(polls.group(1)) < 500, "the erase busy, then done")
    check("0x00000000: ffffffff ffffffff ffffffff ffffffff" in out, "sector 0 erased")
    check(b.flash(0, SIZE) == b"\xff" * SIZE, "the memory file shows it erased")

finish()
