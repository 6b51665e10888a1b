#include "pin_adaptor.h"

namespace sim::icsp {

int PinAdaptor::Seen(int boardPgd) const {
    if (boardPgd >= 0) return boardPgd;
    return PgdToBoard();
}

int PinAdaptor::PgdToBoard() const {
    const int drive = chip_ != nullptr && powered_ ? chip_->PgdDrive() : -1;
    return drive >= 0 ? drive : float_;
}

void PinAdaptor::Update(const BoardLines& board, bool powered, uint64_t ns) {
    if (chip_ == nullptr) return;
    if (powered != powered_) {
        powered_ = powered;
        chip_->Power(powered, ns);
        mclr_ = -1;
    }
    if (!powered_) return;
    // An undriven MCLR is held high by the target's pull-up.
    const int mclr = board.mclr == 0 ? 0 : 1;
    if (mclr != mclr_) {
        mclr_ = mclr;
        chip_->Mclr(mclr == 1, ns);
    }
    const int boardPgd = BoardPgd(board);
    const int pgc = board.pgc == 1 ? 1 : 0;
    if (boardPgd != boardPgd_) {
        boardPgd_ = boardPgd;
        if (boardPgd >= 0) chip_->Data(boardPgd, ns);
    }
    if (pgc == pgc_) return;
    pgc_ = pgc;
    chip_->Clock(pgc == 1, Seen(boardPgd), ns);
    const int drive = chip_->PgdDrive();
    if (pgc == 1 && boardPgd >= 0 && drive >= 0 && drive != boardPgd) ++contentions_;
}

}  // namespace sim::icsp
