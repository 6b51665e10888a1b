// Start-up of the control program and the choice of the work mode.
#pragma once

// The program: brings the board up, waits for the first source that speaks and enters that
// mode's loop. Returns only on the early failures (-1 bring-up, 1 no usable SD card).
int AppMain();
// One pass of the work-mode poll: the mode chosen, or 0 when no source has spoken yet.
int PollWorkMode();
