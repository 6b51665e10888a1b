// nor_spi_otp: the array and the secured OTP region (0xB1) in area 1; one status register.
#include "secreg.h"

const SecRegVariant Variant{.power = {.afterFpgaMs = 20, .closingUs = 100, .initDone = true},
                            .securedOtp = true,
                            .keepsPower = true,
                            .statusInWord3 = true,
                            .quickErasePoll = true};
