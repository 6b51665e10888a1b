// The board's side of the ICSP lines: MCLR (GPH7, or what stands for it), PGC (GPG6), PGD (GPG5)
// and the direction of the PGD buffer (GPG2). The chip sees the programmer's PGD only while pin 5
// is an output and the direction line is set; otherwise the chip's own drive reaches pin 5, else
// the line floats at a level of the board's wiring. Both sides driving different levels at a
// latching PGC edge (the rising one, or the falling one for chips that latch there) is
// contention; the chip's hold of PGD after a read, released at that very edge, is not.
#pragma once

#include <cstdint>

#include "icsp_lines.h"

namespace sim::icsp {

// The lines as the board drives them: 0 or 1, or -1 while the board does not drive the line.
struct BoardLines {
    int mclr = -1;
    int pgc = -1;
    int pgd = -1;  // pin 5's output level, -1 while it is an input
    int direction = -1;
};

class PinAdaptor {
  public:
    // chip: nullptr for an empty socket.
    PinAdaptor(IcspLines* chip, int floatLevel, bool latchOnFalling = false)
        : chip_(chip), float_(floatLevel), latchOnFalling_(latchOnFalling) {}

    // After every change on the board's side.
    void Update(const BoardLines& board, bool powered, uint64_t ns);
    // Before the board reads pin 5 at ns.
    void Sample(uint64_t ns);
    // The level pin 5 reads while the board does not drive it.
    int PgdToBoard() const;
    uint64_t Contentions() const { return contentions_; }

  private:
    int BoardPgd(const BoardLines& b) const { return b.direction == 1 ? b.pgd : -1; }
    int Seen(int boardPgd) const;

    IcspLines* chip_;
    int float_;
    bool latchOnFalling_;
    bool powered_ = false;
    int mclr_ = -1;
    int pgc_ = 0;
    int boardPgd_ = -1;
    int drive_ = -1;  // the chip's drive after the last event
    uint64_t contentions_ = 0;
};

}  // namespace sim::icsp
