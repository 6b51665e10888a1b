// The operation table of nor_spi_secreg and nor_spi_otp: the array operations, then area 1's.
#include "framework/driver.h"
#include "secreg.h"
#include "spinor_ops.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},
    {"ReadId", ReadId},
    {"Program", Program},
    {"Read", Read},
    {"Verify", Verify},
    {"BlankCheck", BlankCheck},
    {"Erase", Erase},
    {"Protect", Protect},
    {"Unprotect", Unprotect},
    {"Program_otp", Program_otp},
    {"Read_otp", Read_otp},
    {"Verify_otp", Verify_otp},
    {"BlankCheck_otp", BlankCheck_otp},
    {"$", nullptr},
};
