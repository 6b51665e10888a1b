// The framework interface: board bring-up, host link, job data services, target access, and
// the operation-table contract with main.
#pragma once

#include "framework/bringup.h"
#include "framework/buses.h"
#include "framework/can.h"
#include "framework/clock.h"
#include "framework/driver.h"
#include "framework/fpga.h"
#include "framework/hostlink.h"
#include "framework/intmask.h"
#include "framework/jobdata.h"
#include "framework/lcd.h"
#include "framework/params.h"
#include "framework/pins.h"
#include "framework/regs.h"
#include "framework/supply.h"
#include "framework/windows.h"
