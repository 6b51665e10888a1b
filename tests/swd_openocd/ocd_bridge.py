"""The SWD target model behind swd_buspirate on a pseudo-terminal, OpenOCD sessions against it
(buspirate adapter, SWD) and the checks' tally, for the scripts of this directory."""
import os
import subprocess
import sys
import tempfile

STORE_HEADER = 4096  # the sector-flash controller's header before the flash in the memory file
REGION_HEADER = 64  # the other controllers' (sim/targets/swd/region_store.h)

_CONFIG = """adapter driver buspirate
buspirate port {link}
buspirate vreg 1
buspirate mode normal
transport select swd
adapter speed 400
gdb_port disabled
tcl_port disabled
telnet_port disabled
swd newdap chip cpu -enable
dap create chip.dap -chain-position chip.cpu
target create chip.cpu cortex_m -dap chip.dap
{extra}"""

failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what)
    if not cond:
        failures.append(what)


def finish():
    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)


class Bridge:
    """with Bridge(bridge_path, openocd_path, preset, extra_config) as b: b.openocd(...)

    The chip's memory file (b.state) lives as long as the bridge, across OpenOCD sessions."""

    def __init__(self, bridge, openocd, preset, extra_config="", store_header=STORE_HEADER,
                 half_period_ns=None):
        self.bridge_path, self.openocd_path = bridge, openocd
        self.preset, self.extra = preset, extra_config
        self.store_header = store_header
        self.clock = [] if half_period_ns is None else ["--half-period-ns", str(half_period_ns)]

    def __enter__(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = self._tmp.name
        self.state = os.path.join(self.dir, "chip.mem")
        link = os.path.join(self.dir, "buspirate")
        self._proc = subprocess.Popen([self.bridge_path, "--link", link, "--preset", self.preset,
                                       "--state", self.state] + self.clock,
                                      stdout=subprocess.PIPE, text=True)
        check(self._proc.stdout.readline().startswith("ready"), f"bridge for {self.preset} is ready")
        self.cfg = os.path.join(self.dir, "swd.cfg")
        with open(self.cfg, "w") as f:
            f.write(_CONFIG.format(link=link, extra=self.extra))
        return self

    def __exit__(self, *exc):
        self._proc.terminate()
        self._proc.wait(timeout=10)
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def openocd(self, *commands, before_init=()):
        """One session: the configuration, commands before init, init, the commands, shutdown;
        returns OpenOCD's output."""
        args = [self.openocd_path, "-f", self.cfg]
        for c in before_init:
            args += ["-c", c]
        args += ["-c", "init"]
        for c in commands:
            args += ["-c", c]
        args += ["-c", "shutdown"]
        run = subprocess.run(args, capture_output=True, text=True, timeout=90)
        return run.stdout + run.stderr

    def flash(self, offset, count):
        """count bytes of the main flash from offset, as the chip's memory file holds them."""
        with open(self.state, "rb") as f:
            f.seek(self.store_header + offset)
            return f.read(count)
