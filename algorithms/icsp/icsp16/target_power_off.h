// The ICSP programs' power-off: every supply off, then 20 ms. The target lines keep their last
// levels.
#pragma once

void TargetPowerOff();
