// The AUTO run of the production runs without a PC (triggered mass production, ATE mode,
// project groups): the selected project's AUTO sequence, its outcome, the production count and
// the serial number.
#pragma once

// Runs AUTO ("PROGRAM" for an "s/d" player): 1 success, 2 cancel, -1 failure (also when no
// child could be made), -2 system error. A run that leaves CountLeft at 0 ends the control
// program with "PRJ LOCK" (without stepping the serial number); so does a card that has gone,
// with "NO SD!". A project whose serial number could not be stepped after a good run is not
// run again (-1, "PRJ STOP:SN OVERFLOW"). The caller has shifted the position out and loaded
// the FPGA.
int AutoRun();
