/*
 * Turns snapshots of the board's lines into chip events, sending only what changed since the last
 * one. Supply comes first, then MCLR, data and clock, so a clock edge finds the new data level
 * already delivered.
 */
#include "pin_adaptor.h"

namespace sim::icsp {

int PinAdaptor::Seen(int boardPgd) const {
    if (boardPgd >= 0) return boardPgd;
    return PgdToBoard();
}

int PinAdaptor::PgdToBoard() const {
    return drive_ >= 0 ? drive_ : float_;
}

void PinAdaptor::Update(const BoardLines& board, bool powered, uint64_t ns) {
    if (chip_ == nullptr) return;
    if (powered != powered_) {
        powered_ = powered;
        chip_->Power(powered, ns);
        mclr_ = -1;
    }
    if (!powered_) {
        drive_ = -1;
        return;
    }
    // An undriven MCLR is held high by the target's pull-up.
    const int mclr = board.mclr == 0 ? 0 : 1;
    // After a supply change mclr_ is -1, which matches neither level, so a newly powered chip is
    // told MCLR again.
    if (mclr != mclr_) {
        mclr_ = mclr;
        chip_->Mclr(mclr == 1, ns);
    }
    const int boardPgd = BoardPgd(board);
    const int pgc = board.pgc == 1 ? 1 : 0;
    if (boardPgd != boardPgd_) {
        boardPgd_ = boardPgd;
        chip_->Data(boardPgd, ns);
    }
    const bool latching = pgc != pgc_ && (pgc == 1) != latchOnFalling_;
    if (pgc != pgc_) {
        pgc_ = pgc;
        chip_->Clock(pgc == 1, Seen(boardPgd), ns);
    }
    // The chip's drive changes at the events above, or as time passes (Sample).
    drive_ = chip_->PgdDrive();
    // The drive is read after the edge was handled, so a chip letting go there shows -1 and does
    // not count.
    if (latching && boardPgd >= 0 && drive_ >= 0 && drive_ != boardPgd) ++contentions_;
}

void PinAdaptor::Sample(uint64_t ns) {
    if (chip_ == nullptr || !powered_) return;
    chip_->Advance(ns);
    drive_ = chip_->PgdDrive();
}

}  // namespace sim::icsp
