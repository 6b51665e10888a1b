// Watching the running child: the watch tick that cancels, the decoding of the child's end,
// and the board reset after every job.
#pragma once

// Waits for ChildPid, decodes its end and logs the run line: 1 succeeded, -1 failed,
// 2 cancelled, -2 system error.
int WaitAlg(int index);
// The watch tick.
void Sig_f(int signal);
// Reads the first line of "/tmp/failinfo" into FailLine: 1, or -1 when it cannot be opened.
int AlgExitStaus();
// After every job: control code 4 on "/dev/usbcmd" (when usbControl), the interrupt mask bits
// that algorithm programs set, supplies off.
void AfterJobReset(bool usbControl);
