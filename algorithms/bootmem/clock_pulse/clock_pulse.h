// The clock strobe on logical pin 4 (SWCLK of the GPIO SWD link, C2CK of the C2 link): the line
// low, then high. A program that needs the line driven makes pin 4 an output first.
#pragma once

void PulseClockLine();
