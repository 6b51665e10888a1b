// The page-program loop.
#include <algorithm>
#include <array>

#include "framework/framework.h"
#include "spinor.h"

namespace {

std::array<uint8_t, 2 * kNorBlock> page;

}  // namespace

void NorProgramPages(const NorPages& p) {
    const int pageBytes = std::min<int>(p.pageBytes, page.size());
    uint32_t address = p.start;
    while (address < p.end) {
        GetBuf(p.chunk);
        for (int n = 0; n < p.chunk / pageBytes && address < p.end; ++n) {
            for (int i = 0; i < pageBytes; ++i) page[i] = GetByte();
            if (p.prefix) NorFrame({p.prefix});
            NorWriteEnable();
            CsLow();
            SpiSendByte(p.opcode);
            NorSendAddress(address, p.addressBytes);
            const bool blank = std::all_of(page.begin(), page.begin() + pageBytes,
                                           [](uint8_t b) { return b == 0xFF; });
            if (p.skipBlank && blank) {
                CsHigh();
            } else {
                for (int at = 0; at < pageBytes; at += kNorBlock) SpiWrite(&page[at], kNorBlock);
                p.wait(address);
            }
            address += static_cast<uint32_t>(pageBytes);
            Progress(static_cast<int>(address), p.progressTotal);
        }
    }
}
