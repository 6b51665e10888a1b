// Remote mass production (command 21): the AUTO run once per device on the socket sensor.
#pragma once

// 0 when ended by the PC, -1 "/tmp/par" missing, -2 shorter than a parameter block.
int MassRun();
// Waits for an insert (kind 1) or a release (kind 3): 1 when it came, 0 when the PC ended.
int WaitSocket(int kind);
