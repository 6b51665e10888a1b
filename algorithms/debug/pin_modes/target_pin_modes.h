// The line modes of the single-wire debug programs (SWIM and every BDM program): target lines
// 0, 1 and 2 inputs, 3 to 7 outputs, set in the order 0 to 7.
#pragma once

void SetTargetPinModes();
