// The interrupt mask around timing-critical target traffic: the timer interrupt (INTMSK bit
// 0x4000), and in work modes 4 and 5 also the LAN's external-interrupt group (0x20). A handler
// that fails leaves the bits for the control program's job reset.
#pragma once

void MaskTargetIrqs();
void UnmaskTargetIrqs();
