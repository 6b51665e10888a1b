#include "auto_run.h"

#include <cstdlib>

namespace e2e {

std::optional<std::vector<std::string>> RunAuto(Board& board, const Bytes& buffer) {
    board.Command(4, 0, 0);
    std::vector<std::string> steps;
    uint64_t address = 0;
    for (Record r = board.Next(20000);; r = board.Next(20000)) {
        if (r.Code == -1) {
            ADD_FAILURE() << "no end of the run: " << board.Console();
            return std::nullopt;
        }
        if (r.Code == 129) {
            ADD_FAILURE() << Show(r) << board.Console();
            return std::nullopt;
        }
        if (r.Code == 128 && r.Value == 2) steps.push_back(r.TextString());
        if (r.Code == 131) address = std::strtoull(r.TextString().c_str(), nullptr, 16);
        if (r.Code == 132) {
            Bytes block(static_cast<size_t>(r.Value), 0xFF);
            for (size_t i = 0; i < block.size() && address + i < buffer.size(); ++i)
                block[i] = buffer[address + i];
            const size_t sent = board.Peer().SendData(block, 20000);
            if (sent != block.size()) {
                ADD_FAILURE() << "the PC's data taken: " << sent << " of " << block.size();
                return std::nullopt;
            }
            address += static_cast<uint64_t>(r.Value);
        }
        if (r.Code == 128 && r.Value == 2 && r.TextString() == "0") return steps;
    }
}

}  // namespace e2e
