// The lines of a 2-wire ICSP port as a chip model sees them: its supply, MCLR, the clock PGC and
// the data line PGD, in the board's virtual time. Both ICSP chip models take them from the pin
// adaptor.
#pragma once

#include <cstdint>

namespace sim::icsp {

class IcspLines {
  public:
    virtual ~IcspLines() = default;
    virtual void Power(bool on, uint64_t ns) = 0;
    virtual void Mclr(bool high, uint64_t ns) = 0;
    // A PGC edge; pgd: the level the chip sees on PGD at that moment.
    virtual void Clock(bool rising, int pgd, uint64_t ns) = 0;
    // The programmer changed the level it drives on PGD while PGC stayed; -1: it let go.
    virtual void Data(int pgd, uint64_t ns) = 0;
    // Time passed without a change of the lines (PGD is about to be read).
    virtual void Advance(uint64_t ns) {}
    // The level the chip drives on PGD, or -1 while it does not drive.
    virtual int PgdDrive() const = 0;
};

}  // namespace sim::icsp
