// The PC's part in one operation the control program runs from a stored project: data requests
// answered from the job's buffer at the address record 131 named, the data the program sends
// received and compared with the buffer there, and the record that ends the run recognised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "pcpeer.h"
#include "prjbuild.h"

class OperationAnswers {
  public:
    // index: the operation run (0 is AUTO); the peer and buffer must outlive this.
    OperationAnswers(pcpeer::Peer& peer, const prjbuild::Bytes& buffer, int index);

    struct Answer {
        size_t sent = 0;                   // bytes sent for a data request (record 132)
        prjbuild::Bytes received;          // data received (records 133 and 134)
        std::optional<bool> sameAsBuffer;  // record 133's data equal to the buffer at the address
    };
    Answer Take(const pcpeer::MessageRecord& r);

    // The record is the last of the run: the operation's or AUTO's end, or an error.
    bool Ends(const pcpeer::MessageRecord& r) const;

    uint64_t Address() const { return address_; }

  private:
    pcpeer::Peer& peer_;
    const prjbuild::Bytes& buffer_;
    int index_;
    uint64_t address_ = 0;
};
