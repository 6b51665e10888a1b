// pchost usb ROOT [ACTION...]      the PC on the USB nodes of the simulated board at ROOT
// pchost lan IP:PORT [ACTION...]   the PC as the LAN server the board connects to
//
// Actions run in order; without any they are read from standard input, one a line, so a person
// can type them. Every record received is printed as one readable line.
//   cmd=ID[,P1[,P2[,TEXT]]]  send a command record (TEXT at most 20 bytes, as the record holds)
//   data=FILE                send FILE as one data block
//   feed=FILE                answer each "data wanted" with the next bytes of FILE
//   save=FILE                append each data block the board sends to FILE
//   until=CODE[,MS]          print records until one with CODE; fail after MS (5000) ms of quiet
//   quiet=MS                 print records until none comes for MS ms
// Exit status: 0 done, 1 bad use, 2 a wait ran out or the board went away.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lan_server.h"
#include "pcpeer.h"
#include "records.h"

namespace {

constexpr int kAcceptMs = 10000;
constexpr int kDataMs = 10000;

class Link {
  public:
    virtual ~Link() = default;
    virtual bool Command(const pcpeer::CommandRecord& rec) = 0;
    virtual std::optional<pcpeer::MessageRecord> Record(int timeoutMs) = 0;
    virtual size_t Send(const std::vector<uint8_t>& data) = 0;
    virtual size_t Receive(std::vector<uint8_t>& data) = 0;
};

class UsbLink final : public Link {
  public:
    explicit UsbLink(const std::string& root) : pc_(root) {}
    bool Command(const pcpeer::CommandRecord& rec) override {
        return pc_.SendCommand(rec.Id, rec.P1, rec.P2,
                               std::string_view(rec.Text, strnlen(rec.Text, sizeof rec.Text)));
    }
    std::optional<pcpeer::MessageRecord> Record(int timeoutMs) override {
        return pc_.ReceiveRecord(timeoutMs);
    }
    size_t Send(const std::vector<uint8_t>& data) override { return pc_.SendData(data, kDataMs); }
    size_t Receive(std::vector<uint8_t>& data) override { return pc_.ReceiveData(data, kDataMs); }

  private:
    pcpeer::Peer pc_;
};

// The board connects when its program starts; the first action that needs it waits for that
// (as long as a record wait would, or 10 s).
class LanLink final : public Link {
  public:
    bool Open(const std::string& address) {
        const size_t colon = address.rfind(':');
        if (colon == std::string::npos) {
            fprintf(stderr, "pchost: lan wants IP:PORT, not %s\n", address.c_str());
            return false;
        }
        return server_.Listen(address.substr(0, colon), std::atoi(address.c_str() + colon + 1));
    }
    bool Command(const pcpeer::CommandRecord& rec) override {
        return Ready() && server_.Write(&rec, sizeof rec) == sizeof rec;
    }
    std::optional<pcpeer::MessageRecord> Record(int timeoutMs) override {
        pcpeer::MessageRecord rec{};
        if (!Ready(timeoutMs) || server_.Read(&rec, sizeof rec, timeoutMs) != sizeof rec)
            return std::nullopt;
        return rec;
    }
    size_t Send(const std::vector<uint8_t>& data) override {
        return Ready() ? server_.Write(data.data(), data.size()) : 0;
    }
    size_t Receive(std::vector<uint8_t>& data) override {
        return Ready() ? server_.Read(data.data(), data.size(), kDataMs) : 0;
    }

  private:
    bool Ready(int timeoutMs = kAcceptMs) {
        if (server_.Connected() || accepted_) return server_.Connected();
        accepted_ = true;
        if (!server_.Accept(timeoutMs)) {
            printf("no board connected within %d ms\n", timeoutMs);
            return false;
        }
        printf("board connected\n");
        return true;
    }

    pchost::LanServer server_;
    bool accepted_ = false;
};

std::vector<std::string> Split(const std::string& text, char at, size_t most) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() + 1 < most) {
        const size_t next = text.find(at, start);
        if (next == std::string::npos) break;
        parts.push_back(text.substr(start, next - start));
        start = next + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        printf("cannot read %s\n", path.c_str());
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

class Session {
  public:
    explicit Session(Link& link) : link_(link) {}

    // 0 done, 1 bad action, 2 a wait ran out.
    int Run(const std::string& action) {
        const size_t eq = action.find('=');
        const std::string verb = action.substr(0, eq);
        const std::string arg = eq == std::string::npos ? "" : action.substr(eq + 1);
        if (verb == "cmd") return Command(arg);
        if (verb == "data") return SendFile(arg);
        if (verb == "feed") return ReadWhole(arg, feed_) ? (feedAt_ = 0, 0) : 1;
        if (verb == "save") {
            savePath_ = arg;
            return 0;
        }
        if (verb == "until") {
            const auto parts = Split(arg, ',', 2);
            return Records(std::atoi(parts[0].c_str()),
                           parts.size() > 1 ? std::atoi(parts[1].c_str()) : 5000);
        }
        if (verb == "quiet") return Records(-1, std::atoi(arg.c_str()));
        printf("unknown action: %s\n", action.c_str());
        return 1;
    }

  private:
    int Command(const std::string& arg) {
        const auto parts = Split(arg, ',', 4);
        pcpeer::CommandRecord rec{};
        rec.Id = std::atoi(parts[0].c_str());
        rec.P1 = parts.size() > 1 ? std::atoi(parts[1].c_str()) : 0;
        rec.P2 = parts.size() > 2 ? std::atoi(parts[2].c_str()) : 0;
        if (parts.size() > 3) {
            if (parts[3].size() > sizeof rec.Text) {
                printf("command text longer than %zu bytes\n", sizeof rec.Text);
                return 1;
            }
            memcpy(rec.Text, parts[3].data(), parts[3].size());
        }
        if (!link_.Command(rec)) {
            printf("command %d not taken\n", rec.Id);
            return 2;
        }
        printf("sent command %d %d %d\n", rec.Id, rec.P1, rec.P2);
        return 0;
    }

    int SendFile(const std::string& path) {
        std::vector<uint8_t> bytes;
        if (!ReadWhole(path, bytes)) return 1;
        return SendBlock(bytes);
    }

    int SendBlock(const std::vector<uint8_t>& bytes) {
        const size_t sent = link_.Send(bytes);
        printf("sent %zu bytes\n", sent);
        return sent == bytes.size() ? 0 : 2;
    }

    int Records(int untilCode, int quietMs) {
        for (;;) {
            auto rec = link_.Record(quietMs);
            if (!rec) {
                if (untilCode < 0) return 0;
                printf("no record %d within %d ms\n", untilCode, quietMs);
                return 2;
            }
            printf("%s\n", pchost::Describe(*rec).c_str());
            fflush(stdout);
            if (int failed = FollowUp(*rec)) return failed;
            if (rec->Code == untilCode) return 0;
        }
    }

    // The data a record announces, either way.
    int FollowUp(const pcpeer::MessageRecord& rec) {
        if (size_t length = pchost::FollowingBytes(rec)) {
            std::vector<uint8_t> block(length);
            const size_t got = link_.Receive(block);
            printf("data %zu bytes\n", got);
            if (!savePath_.empty())
                std::ofstream(savePath_, std::ios::binary | std::ios::app)
                    .write(reinterpret_cast<const char*>(block.data()),
                           static_cast<std::streamsize>(got));
            return got == length ? 0 : 2;
        }
        if (rec.Code == 132 && rec.Value > 0 && !feed_.empty()) {
            const size_t from = std::min(feedAt_, feed_.size());
            const size_t to = std::min(from + static_cast<size_t>(rec.Value), feed_.size());
            feedAt_ = to;
            return SendBlock(std::vector<uint8_t>(feed_.begin() + static_cast<long>(from),
                                                  feed_.begin() + static_cast<long>(to)));
        }
        return 0;
    }

    Link& link_;
    std::vector<uint8_t> feed_;
    size_t feedAt_ = 0;
    std::string savePath_;
};

int Usage() {
    fprintf(stderr,
            "usage: pchost usb ROOT [ACTION...]\n"
            "       pchost lan IP:PORT [ACTION...]\n"
            "actions: cmd=ID[,P1[,P2[,TEXT]]] data=FILE feed=FILE save=FILE until=CODE[,MS] "
            "quiet=MS\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::unique_ptr<Link> link;
    if (std::strcmp(argv[1], "usb") == 0) {
        link = std::make_unique<UsbLink>(argv[2]);
    } else if (std::strcmp(argv[1], "lan") == 0) {
        auto lan = std::make_unique<LanLink>();
        if (!lan->Open(argv[2])) return 1;
        printf("listening on %s\n", argv[2]);
        fflush(stdout);
        link = std::move(lan);
    } else {
        return Usage();
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Session session(*link);
    if (argc > 3) {
        for (int i = 3; i < argc; ++i)
            if (int failed = session.Run(argv[i])) return failed;
        return 0;
    }
    std::string line;
    while (std::getline(std::cin, line))
        if (!line.empty()) session.Run(line);
    return 0;
}
