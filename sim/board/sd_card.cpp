// "/dev/encode", the SD card controller with its password lock. The card's state lives in the
// shared board state, first taken from the board description (sd.present, sd.password,
// sd.locked, sd.partition, sd.blocks), so a lock or unlock lasts from one program to the next.
//
// Control codes: 1 status (-1 no card; bit 25 locked; bit 24 the last password operation
// failed); 2 lock the card with its password; 3 (password) set the password of an unlocked
// card; 4 and 5 (password) unlock; 7 detect the card again (the kernel re-reads it:
// "/proc/partitions" follows); 8 (password) clear the password.
#include <cstring>
#include <fstream>

#include "board_setup.h"
#include "board_state.h"
#include "sim.h"

namespace sim {
namespace {

constexpr uint32_t kCardMagic = 0x53444331;  // "SDC1"
constexpr int kStatusLocked = 0x2000000, kStatusFailed = 0x1000000;
constexpr int32_t kNoPassword = -1;

struct CardState {
    uint32_t magic;
    int32_t present;
    int32_t locked;
    int32_t password;
    int32_t lastFailed;
    int32_t partition;
    int64_t blocks;
};
static_assert(sizeof(CardState) <= sizeof(BoardState::sdReserved));

CardState& Card() {
    auto* card = reinterpret_cast<CardState*>(State().sdReserved);
    if (card->magic != kCardMagic) {
        std::string pw = BoardParam("sd.password");
        card->present = BoardParamInt("sd.present", 1) != 0;
        card->password = pw.empty() ? kNoPassword : static_cast<int32_t>(std::stol(pw));
        card->locked = BoardParamInt("sd.locked", pw.empty() ? 0 : 1) != 0;
        card->lastFailed = 0;
        card->partition = BoardParamInt("sd.partition", 1) != 0;
        card->blocks = BoardParamInt("sd.blocks", kDefaultSdBlocks);
        card->magic = kCardMagic;
    }
    return *card;
}

void Redetect(const CardState& c) {
    std::ofstream(InSandbox("/proc/partitions"), std::ios::trunc)
        << PartitionsText(c.present && !c.locked, c.partition, static_cast<long>(c.blocks));
}

class SdController final : public NodeModel {
  public:
    int Ioctl(unsigned long code, unsigned long arg) override {
        CardState& c = Card();
        if (!c.present) return -1;
        const auto password = static_cast<int32_t>(arg);
        const bool matches = c.password == kNoPassword || password == c.password;
        switch (code) {
            case 1:
                return (c.locked ? kStatusLocked : 0) | (c.lastFailed ? kStatusFailed : 0);
            case 2:
                if (!Done(c, c.password != kNoPassword)) return -1;
                c.locked = 1;
                return 0;
            case 3:
                if (!Done(c, !c.locked)) return -1;
                c.password = password;
                return 0;
            case 4:
            case 5:
                if (!Done(c, matches)) return -1;
                c.locked = 0;
                return 0;
            case 7:
                Redetect(c);
                return 0;
            case 8:
                if (!Done(c, matches)) return -1;
                c.password = kNoPassword;
                c.locked = 0;
                return 0;
            default:
                return -1;
        }
    }

  private:
    // Every password operation leaves its outcome in the status word.
    static bool Done(CardState& c, bool ok) {
        c.lastFailed = !ok;
        return ok;
    }
};

}  // namespace

void ReloadSdCard() {
    reinterpret_cast<CardState*>(State().sdReserved)->magic = 0;
    Card();
}

namespace {

SIM_REGISTER(RegisterNode("/dev/encode", [] { return std::make_unique<SdController>(); }));

}  // namespace
}  // namespace sim
