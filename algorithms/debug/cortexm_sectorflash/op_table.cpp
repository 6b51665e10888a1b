// The operation table shared by the dual-bank program and its single-bank variants.
#include "framework/driver.h"
#include "sector_flash.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},      {"ReadId", ReadId},
    {"Program", Program},   {"Read", Read},
    {"Verify", Verify},     {"BlankCk", BlankCk},
    {"Erase", Erase},       {"Option_Byte", Option_Byte},
    {"OTP_Prog", OTP_Prog}, {"OTP_Read", OTP_Read},
    {"OTP_Veri", OTP_Veri}, {"OTP_Blank", OTP_Blank},
    {"OTP_Lock", OTP_Lock}, {"$", nullptr},
};
