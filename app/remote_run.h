// The PC's runs: the job run of commands 3 and 4 and of remote mass production, prepared from
// the working files, with its LCD lines and its replies to the PC.
#pragma once

// Before a remote run: 0 when "/tmp/par" holds a whole parameter block, else -1 missing or -2
// shorter, each after its error record.
int CheckPar();
// The remote run of operation index; the outcome goes to the PC as records.
void RunAlg(int index);
