#include "store.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app_state.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/hostlink.h"
#include "framework/lcd.h"
#include "framework/windows.h"
#include "launch.h"
#include "panel.h"
#include "platform.h"
#include "records.h"
#include "transfers.h"

namespace {

// A project being received is written here and takes its name only when complete.
constexpr char kReceiveName[] = "prjrecv~.tmp";

int64_t FileSize(FILE* f) {
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0) return -1;
    return st.st_size;
}

bool ReadHead(FILE* f, PrjHeader& head, PrjInfo& info, ParamBlock* param) {
    std::rewind(f);
    bool ok =
        std::fread(&head, sizeof head, 1, f) == 1 && std::fread(&info, sizeof info, 1, f) == 1;
    if (param) ok = ok && std::fread(param, sizeof *param, 1, f) == 1;
    return ok;
}

// Copies count bytes from offset of the project file into an emptied working file.
void Unpack(FILE* prj, int64_t offset, int64_t count, const char* path, const char* cannot) {
    FILE* out = plat::Fopen(path, "wb");
    if (!out) {
        Console("%s", cannot);
        return;
    }
    if (offset >= 0 && count > 0 && std::fseek(prj, long(offset), SEEK_SET) == 0) {
        char piece[1024];
        while (count > 0) {
            const size_t want = count < int64_t(sizeof piece) ? size_t(count) : sizeof piece;
            const size_t got = std::fread(piece, 1, want, prj);
            if (got == 0) break;
            std::fwrite(piece, 1, got, out);
            count -= int64_t(got);
        }
    }
    std::fclose(out);
}

size_t TextLength(const char* text, size_t room) {
    return strnlen(text, room);
}

// Whether the last buffer ends exactly at the end of the file. Its size and offset come from
// the file: negative ones, or a sum beyond 64 bits, describe no buffer.
bool LastBufferEndsAt(const PrjInfo& info, int64_t size) {
    const int last = info.BufCount - 1;
    const int64_t length = info.BufSize[last];
    const int64_t offset = info.BufOffset[last];
    int64_t end = 0;
    if (length < 0 || offset < 0 || __builtin_add_overflow(length, offset, &end)) return false;
    return end == size;
}

}  // namespace

bool OpenPrjFile() {
    if (!PrjFile && PcNameSafe(ProjectName))
        PrjFile = plat::Fopen(CardPath(ProjectName).c_str(), "r+b");
    return PrjFile != nullptr;
}

void ClosePrjFile() {
    if (PrjFile) std::fclose(PrjFile);
    PrjFile = nullptr;
}

std::string CardPath(const char* name) {
    return std::string("/tmp/mmc/") + name;
}

bool IsDirectory(const char* dir, const dirent* entry) {
    if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
    struct stat st {};
    const std::string path = std::string(dir) + "/" + entry->d_name;
    return plat::Stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PcNameSafe(const char* name) {
    if (!name || !*name) return false;
    if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strstr(name, "..")) return false;
    return strcasecmp(name, kReceiveName) != 0;
}

void DropInterruptedStore() {
    const std::string temp = CardPath(kReceiveName);
    struct stat st {};
    if (plat::Stat(temp.c_str(), &st) != 0) return;
    Console("#W:drop interrupted store\n");
    plat::Unlink(temp.c_str());
    SyncFiles();
}

uint32_t WordSum(const void* block, size_t length) {
    const auto* p = static_cast<const uint8_t*>(block);
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= length; i += 4) {
        sum += uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 |
               uint32_t(p[i + 3]) << 24;
    }
    return sum;
}

int Chkprj(const PrjHeader&, const ParamBlock& param, const PrjInfo& info, int64_t size) {
    const char* block = reinterpret_cast<const char*>(&param);
    if (TextLength(block, sizeof param) > 32) return 1;
    if (TextLength(param.Description, sizeof param - 32) > 60) return 1;
    if (info.BufCount == 0 || info.BufCount > 6) return 2;
    if (!LastBufferEndsAt(info, size)) return 3;
    return 0;
}

int64_t OpenSelectedPrj() {
    ClosePrjFile();
    if (!OpenPrjFile()) return -1;
    const int64_t size = FileSize(PrjFile);
    if (size > 0 && !ReadHead(PrjFile, PrjHead, PrjInf, &Param)) {
        // A file shorter than its head blocks cannot be a project.
        std::memset(&PrjInf, 0, sizeof PrjInf);
    }
    return size;
}

bool HeadChecked(int64_t size) {
    return HwVersion == 2 || Chkprj(PrjHead, Param, PrjInf, size) == 0;
}

void UnpackPrj(bool tellPlayer) {
    Unpack(PrjFile, PrjInf.AlgOffset, PrjInf.AlgSize, "/tmp/algo", "#SE:open algo\n");
    if (IsPlayer(Param.AlgKind)) {
        if (tellPlayer) Console("#S:algo:%d\n", Param.AlgKind);
        Unpack(PrjFile, uint32_t(PrjInf.BufOffset[0]), PrjInf.BufSize[0], "/tmp/tmpbuf",
               "#SE:open tmpbuf\n");
    }
    if (PrjInf.FpgaCount != 0) {
        Unpack(PrjFile, PrjInf.Fpga0Offset, PrjInf.Fpga0Size, "/tmp/fpga0", "#SE:open fpga0\n");
        if (PrjInf.FpgaCount == 2) {
            Unpack(PrjFile, PrjInf.Fpga1Offset, PrjInf.Fpga1Size, "/tmp/fpga1", "#SE:open fpga1\n");
        }
    }
    plat::System("chmod 755 /tmp/algo");
}

int SelectPrj() {
    const int64_t size = OpenSelectedPrj();
    if (size <= 0) {
        ClosePrjFile();
        LcdClrLine(64);
        Show(20, "   INIT PRJ ERROR");
        return -1;
    }
    if (!HeadChecked(size)) {
        Console("#D:Chkprj fail\n");
        return -4;
    }
    if (PrjInf.CountLeft == 0) {
        Console("Prj Lock\n");
        Show(20, "    PRJ LOCKED");
        std::memset(ProjectName, 0, sizeof ProjectName);
        ClosePrjFile();
        return -3;
    }
    UnpackPrj(false);
    ClosePrjFile();
    return 0;
}

int CheckPrjFile(const char* name) {
    const std::string path = CardPath(name);
    FILE* f = PcNameSafe(name) ? plat::Fopen(path.c_str(), "rb") : nullptr;
    if (!f) {
        Console("#E:%s not exsit\n", path.c_str());
        Reply(kMsgError, 11, "none");
        return 1;
    }
    PrjHeader head{};
    PrjInfo info{};
    const bool headRead = ReadHead(f, head, info, nullptr);
    const int64_t size = FileSize(f);
    int faults = 0;
    if (!headRead || info.BufCount == 0 || info.BufCount > 6) {
        ++faults;
    } else if (!LastBufferEndsAt(info, size)) {
        ++faults;
    }
    uint32_t sum = 0;
    size_t lastPiece = 0;
    std::fseek(f, long(kPrjHeaderSize), SEEK_SET);
    static uint8_t piece[2048];
    for (size_t got; (got = std::fread(piece, 1, sizeof piece, f)) > 0;) {
        sum += WordSum(piece, got);
        lastPiece = got;
    }
    Console("#D:prj:%x cal:%x left:%x\n", head.words[7], sum, unsigned(lastPiece));
    if (sum != head.words[7]) ++faults;
    std::fclose(f);
    char text[40];
    if (faults == 0) {
        std::snprintf(text, sizeof text, "0X%X", sum);
        Reply(kMsgDone, 1, text);
        return 0;
    }
    std::snprintf(text, sizeof text, "BROKEN[0X%X]", sum);
    Reply(kMsgError, 11, text);
    return 1;
}

int SdPresent() {
    FILE* f = plat::Fopen("/proc/partitions", "r");
    if (!f) return -1;
    char line[128];
    int found = 0;
    while (!found && std::fgets(line, sizeof line, f))
        found = std::strstr(line, "mmcblk") != nullptr;
    std::fclose(f);
    return found;
}

int LoadLastPrj() {
    const std::string path = CardPath(ProjectName);
    FILE* f = PcNameSafe(ProjectName) ? plat::Fopen(path.c_str(), "r+b") : nullptr;
    if (f && FileSize(f) > 0) {
        const bool read = ReadHead(f, PrjHead, PrjInf, &Param);
        std::fclose(f);
        if (read && PrjInf.PrjKey[0] == 0) {
            PrjKeyOk = 1;
            return SelectPrj();
        }
        if (read) {
            PrjKeyOk = 0;
            return -1;
        }
    } else if (f) {
        std::fclose(f);
    }
    Console("#D:Last Prj init err\n");
    return -1;
}

int CountPrj() {
    DIR* dir = plat::OpenDir("/tmp/mmc");
    if (!dir) return 0;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (!IsDirectory("/tmp/mmc", entry) && std::strstr(entry->d_name, ".prj")) ++count;
    }
    closedir(dir);
    return count;
}

void StorePrj(const char* name, long long length) {
    Console("#D:Save prj:%s\n", name);
    LcdClrLine(20);
    if (!SdIn) {
        Reply(kMsgError, 12);
        Show(20, "    NO SD FOUND!");
        return;
    }
    if (SdLocked) {
        Reply(kMsgError, 13);
        Show(20, "     SD LOCKED!");
        return;
    }
    Reply(kMsgDone, 1);
    Show(20, "    DOWN PRJ...");
    LcdClrLine(20);
    const std::string temp = CardPath(kReceiveName);
    const int fd = PcNameSafe(name) && length >= 0
                       ? plat::Open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644)
                       : -1;
    const char* shown;
    if (fd < 0) {
        // After 128/1 the PC sends its bytes whatever follows.
        DropData(length);
        Console("#SE:gen prj\n");
        Reply(kMsgError, 3);
        shown = "    SYS ERR!";
    } else if (RecvFile(fd, length) != 0) {
        plat::Unlink(temp.c_str());
        SyncFiles();
        Reply(kMsgError, 6);
        shown = "    DOWN ERR!";
        Console("#SE:receive data\n");
    } else if (plat::Rename(temp.c_str(), CardPath(name).c_str()) != 0) {
        plat::Unlink(temp.c_str());
        SyncFiles();
        Console("#SE:gen prj\n");
        Reply(kMsgError, 3);
        shown = "    SYS ERR!";
    } else {
        SyncFiles();
        Reply(kMsgDone, 4);
        shown = "    DOWN OK!";
        Console("#D:data recv ok\n");
    }
    Show(20, shown);
}

void CmdSelectPrj(const char* name) {
    Console("#D:cons select prj:%s\n", name);
    ResetJob();
    FpgaChanged = 1;
    std::snprintf(ProjectName, sizeof ProjectName, "%.20s", name);
    const int result = SelectPrj();
    if (result < 0) {
        Reply(kMsgError, 11, result == -1 ? "none" : result == -4 ? "broken" : "");
        return;
    }
    SplitOps(Param.OpNames);
    Reply(kMsgDataFollows, int(sizeof Param.OpNames), "1");
    std::memcpy(GBufbaseAddr.Data(), Param.OpNames, sizeof Param.OpNames);
    WriteDat(GBufbaseAddr.Data(), int(sizeof Param.OpNames));
    Reply(kMsgDone, 11);
}

void SendPrj(const char* name, long long length) {
    Console("get prj\n");
    const std::string path = CardPath(name);
    const int fd = PcNameSafe(name) ? plat::Open(path.c_str(), O_RDONLY) : -1;
    if (fd >= 0) {
        SendFile(fd, length);
        plat::Close(fd);
    } else {
        Console("#SE:open prj\n");
    }
    Reply(kMsgDone, 1);
}

void RemovePrj(const char* name) {
    Console("rm prj\n");
    const std::string path = CardPath(name);
    if (PcNameSafe(name) && plat::Unlink(path.c_str()) == 0) {
        Reply(kMsgDone, 1);
    } else {
        Reply(kMsgError, 3);
    }
    SyncFiles();
}
