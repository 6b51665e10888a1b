#include "cortexm_flash.h"

// Range 0 .. area-0 length, no option byte 4 and no second bank.
const CortexmFlashVariant FlashVariant{.dualBank = false, .strictPowerUp = false};
