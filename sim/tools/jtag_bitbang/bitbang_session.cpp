#include "bitbang_session.h"

std::string BitbangSession::Feed(char c) {
    if (c >= '0' && c <= '7') {
        const int bits = c - '0';
        const int tck = bits >> 2 & 1, tms = bits >> 1 & 1, tdi = bits & 1;
        if (tck != tck_) {
            tck_ = tck;
            if (tck) edge_(context_);
            wire_.TckEdge(tck == 1, tms, tdi);
        }
        return "";
    }
    switch (c) {
        case 'R':
            return wire_.Tdo() ? "1" : "0";
        case 't':
        case 'u':
            wire_.TestReset();
            return "";
        case 'Q':
            quit_ = true;
            return "";
        default:  // 'r', 's' (TRST released), 'B', 'b', and what the protocol may add
            return "";
    }
}
