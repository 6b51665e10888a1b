// The FPGA image "BDMBYTE": the BDM image that shifts whole bytes. It shares its wire control
// (byte 1 while line 6 is low), the sync measurement (bytes 3 to 5), the bit cells, the read
// delay and the lines with the bit image (bdm_bit.h); a falling edge of line 4 sends byte 0 as
// eight bit cells, most significant bit first, and byte 6 reads 0x80 once they are out (0 from
// the next send on); each low pulse of line 5 runs one receive cell (line 1 is the ready line
// as in the bit image) and byte 2 holds the last eight bits received.
#pragma once

#include <cstdint>

#include "framework/engines/bdm_bit.h"

namespace engine::bdm {

constexpr uint32_t kByteOut = 0;   // write: the byte the next send strobe sends
constexpr uint32_t kByteIn = 2;    // read: the byte the receive cells assembled
constexpr uint32_t kByteSent = 6;  // read: kByteSentFlag once the byte is out
constexpr uint8_t kByteSentFlag = 0x80;

}  // namespace engine::bdm
