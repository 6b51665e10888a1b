#include "operation_answers.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

constexpr int kDataTimeoutMs = 20000;

}  // namespace

OperationAnswers::OperationAnswers(pcpeer::Peer& peer, const prjbuild::Bytes& buffer, int index)
    : peer_(peer), buffer_(buffer), index_(index) {}

OperationAnswers::Answer OperationAnswers::Take(const pcpeer::MessageRecord& r) {
    Answer answer;
    if (r.Code == 131) address_ = std::strtoull(r.Text, nullptr, 16);
    if (r.Code == 132) {
        answer.sent = size_t(r.Value);
        peer_.SendData({buffer_.data() + address_, answer.sent}, kDataTimeoutMs);
    }
    if (r.Code == 133 || r.Code == 134) {
        answer.received.resize(size_t(r.Value));
        answer.received.resize(peer_.ReceiveData(answer.received, kDataTimeoutMs));
    }
    if (r.Code == 133) {
        const prjbuild::Bytes& data = answer.received;
        answer.sameAsBuffer =
            address_ + data.size() <= buffer_.size() &&
            std::equal(data.begin(), data.end(), buffer_.begin() + long(address_));
    }
    return answer;
}

bool OperationAnswers::Ends(const pcpeer::MessageRecord& r) const {
    return (r.Code == 128 &&
            (r.Value == 3 || (r.Value == 2 && r.TextString() == std::to_string(index_)))) ||
           r.Code == 129;
}
