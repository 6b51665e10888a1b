// nor_spi_secreg: the array and the security registers (0x42, 0x4B) in area 1.
#include "secreg.h"

const SecRegVariant Variant{.power = {.afterFpgaMs = 20, .closingUs = 100, .initDone = true}};
