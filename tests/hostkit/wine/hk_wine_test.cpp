// Windows test program for the wine run: loads HostKit.dll with LoadLibraryW, calls every
// export on fixtures made here, and receives the progress messages through a message-only
// window. Its last line says PASS or FAIL; the files it leaves in the current directory are
// checked afterwards by the peers and against the Linux build.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pattern.h"

namespace {

using Bytes = std::vector<uint8_t>;
using hktest::Pattern;

using LoadFileFn = int(__cdecl*)(const wchar_t*, const wchar_t*, const wchar_t*, int32_t, int32_t,
                                 uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, void*,
                                 void*);
using SaveFileFn = int(__cdecl*)(uint32_t, const wchar_t*, const wchar_t*, int32_t, uint32_t,
                                 uint32_t, uint32_t, uint32_t, void*, void*);
using ChecksumFn = uint64_t(__cdecl*)(const char*, const wchar_t*, uint32_t, uint32_t, uint32_t,
                                      uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
using ProjectFn = int(__cdecl*)(const wchar_t*);
using CreateFn = int(__cdecl*)(const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               void*);
using SnInitFn = int(__cdecl*)(int32_t, const wchar_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t);
using SnCallFn = int(__cdecl*)(int32_t, const wchar_t*, uint32_t, uint32_t, uint32_t, uint32_t);
using SnPromptFn = int(__cdecl*)(int32_t, const wchar_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                                 uint32_t, uint32_t);
using SnToBufferFn = int(__cdecl*)(const wchar_t*, int32_t, const char*);

// Check updates both counters. g_failures also steers wmain: a nonzero value after the export
// lookups ends the run early, and at the end it decides the verdict and the exit code.
int g_checks = 0;
int g_failures = 0;

// Prints a progress list on one line, so a failed comparison can be understood from the log alone.
void Show(const char* what, const std::vector<unsigned>& seen) {
    std::printf("  %s:", what);
    for (unsigned v : seen) std::printf(" %u", v);
    std::printf("\n");
}

// Counts a check and reports it only when it fails. It does not stop the run, so one failure does
// not hide the results that follow.
void Check(bool ok, const char* what) {
    ++g_checks;
    if (!ok) {
        ++g_failures;
        std::printf("FAILED: %s\n", what);
    }
}

// Reads a whole file in binary mode. A file that cannot be opened gives an empty vector, the same
// result as an empty file.
Bytes ReadFileBytes(const wchar_t* path) {
    Bytes data;
    FILE* f = _wfopen(path, L"rb");
    if (!f) return data;
    // fgetc returns an int so that EOF differs from the byte 0xFF; a char here could end the read
    // early on such a byte.
    int c;
    while ((c = std::fgetc(f)) != EOF) data.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return data;
}

// Creates the file or replaces its contents. Mode "wb" turns off newline translation, so the line
// endings spelled out in the text fixtures reach the disk unchanged.
void WriteFileBytes(const wchar_t* path, const Bytes& data) {
    FILE* f = _wfopen(path, L"wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

void WriteFileText(const wchar_t* path, const std::string& text) {
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

// wmain creates this window and passes it as the last argument to the calls that report progress;
// TakeProgress then empties its queue.
HWND g_window;

// Removes the window's waiting messages and returns the wParam of each progress message in order.
// Because the queue is emptied, the result covers the calls since the previous TakeProgress. Calls
// whose progress does not matter must still be followed by one before the next comparison.
std::vector<unsigned> TakeProgress() {
    std::vector<unsigned> seen;
    MSG msg;
    while (PeekMessageA(&msg, g_window, 0, 0, PM_REMOVE)) {
        // Other messages, and 0x402 with a nonzero lParam, are removed from the queue but left out
        // of the result.
        if (msg.message == 0x402 && msg.lParam == 0)
            seen.push_back(static_cast<unsigned>(msg.wParam));
    }
    return seen;
}

// Looks up an export and casts it to the given function type, which must match the export's real
// signature because nothing verifies it. The step through void* avoids the compiler warning about
// casting between unrelated function types. A missing export is counted as a failure under its own
// name.
template <typename F>
F Entry(HMODULE dll, const char* name) {
    auto f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    Check(f != nullptr, name);
    return f;
}

}  // namespace

int wmain() {
    HMODULE dll = LoadLibraryW(L"HostKit.dll");
    // This early exit prints a verdict too, so the last line of the log can still be relied on.
    if (!dll) {
        std::printf("HOSTKIT WINE TEST: FAIL (HostKit.dll not loaded)\n");
        return 1;
    }
    auto load = Entry<LoadFileFn>(dll, "LoadFile");
    auto save = Entry<SaveFileFn>(dll, "SaveFile");
    auto checksum = Entry<ChecksumFn>(dll, "Checksum");
    auto project = Entry<ProjectFn>(dll, "CalCulateProjectChecksum");
    auto create = Entry<CreateFn>(dll, "CreateTmpFile");
    auto sn_init = Entry<SnInitFn>(dll, "SNInit");
    auto sn_inc = Entry<SnCallFn>(dll, "SNInc");
    auto sn_begin = Entry<SnCallFn>(dll, "BeginProgrammingSN");
    auto sn_failed = Entry<SnCallFn>(dll, "FailedProgrammingSN");
    auto sn_prompt = Entry<SnPromptFn>(dll, "SNPrompt");
    auto sn_to_buffer = Entry<SnToBufferFn>(dll, "SNToBuffer");
    // The lookups all run before this test, so one run lists every missing export. Going on would
    // mean calling a null pointer.
    if (g_failures) {
        std::printf("HOSTKIT WINE TEST: FAIL (exports missing)\n");
        return 1;
    }
    // STATIC is a predefined window class, so nothing has to be registered. The window belongs to
    // this thread, which lets PeekMessageA here read what is posted to it.
    g_window = CreateWindowExA(0, "STATIC", "hostkit", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               nullptr, nullptr);
    Check(g_window != nullptr, "message-only window");
    // The loads below share this buffer, and the checks read results from it at fixed offsets: 92
    // for the lowest address and 104 for the byte sum. Its contents carry over from one call to
    // the next.
    uint8_t record[128] = {};

    // CreateTmpFile: three whole 16 MiB windows post 33 and 66, then the final 0.
    Check(create("big.bin", 0x3000000, 0, 0x5A, 0, 0, g_window) == 0, "CreateTmpFile big");
    // One window of three is 33 percent and two are 66, both rounded down. The end is reported as
    // 0, not 100.
    Check(TakeProgress() == std::vector<unsigned>({33, 66, 0}), "CreateTmpFile progress");
    // With the last number set to 1 the count is in 16-bit units: 3 units make 6 bytes. Only the
    // low half of the fill value, 0x5678, is used, low byte first.
    Check(create("half.bin", 3, 0, 0x12345678, 0, 1, g_window) == 0, "CreateTmpFile half-words");
    Check(ReadFileBytes(L"half.bin") == Bytes({0x78, 0x56, 0x78, 0x56, 0x78, 0x56}),
          "CreateTmpFile half-word fill");
    Check(create("empty.bin", 0, 0, 0, 0, 0, g_window) == 1, "CreateTmpFile count 0");
    // Drops what the two small calls posted, so the Intel HEX comparison starts from an empty
    // queue.
    TakeProgress();

    // Intel HEX with Windows line endings: four lines of 20 bytes.
    WriteFileText(L"in.hex",
                  ":0400100001020304E2\r\n:0400140001020304DE\r\n:0400180001020304DA\r\n"
                  ":00000001FF........\r\n");
    // The 0xEE fill differs from the record data, so bytes the loader did not touch can be
    // recognised.
    create("dst.bin", 0x20, 0, 0xEE, 0, 0, g_window);
    TakeProgress();
    Check(load(L"", L"in.hex", L"dst.bin", 1, 0, 0, 0, 0, 0, 0, 0, record, g_window) == 0,
          "LoadFile Intel HEX");
    std::vector<unsigned> hex_progress = TakeProgress();
    // The dots pad the end record to the length of the data lines, so each of the four lines is
    // exactly a quarter of the file.
    Check(hex_progress == std::vector<unsigned>({25, 50, 75, 100, 0}), "Intel HEX progress");
    if (g_failures) Show("Intel HEX progress", hex_progress);
    Bytes dst = ReadFileBytes(L"dst.bin");
    // The three records cover 0x10 to 0x1B, so the last data byte, 4, lands at 0x1B. Byte 0 keeps
    // its fill and the size stays 0x20.
    Check(dst.size() == 0x20 && dst[0x10] == 1 && dst[0x1B] == 4 && dst[0] == 0xEE,
          "Intel HEX image");
    uint32_t low;
    std::memcpy(&low, record + 92, 4);
    Check(low == 0x10, "LowAddress");

    // S-record with a bad checksum goes on and reports 2; a stray line stops with 3.
    WriteFileText(L"in.srec", "S107001001020304DF\nS107001401020304DA\n");
    // The first record's bytes add up to 0x21, so its checksum should be 0xDE; the fixture has
    // 0xDF. The second record is correct.
    Check(load(L"", L"in.srec", L"dst.bin", 2, 0, 0, 0, 0, 0, 0, 0, record, g_window) == 2,
          "S-record checksum error");
    // The first checksum is now right, so the line xyz is the only fault and 3 cannot come from a
    // bad sum.
    WriteFileText(L"in.srec", "S107001001020304DE\nxyz\nS107001401020304DA\n");
    Check(load(L"", L"in.srec", L"dst.bin", 2, 0, 0, 0, 0, 0, 0, 0, record, g_window) == 3,
          "S-record stray line");
    WriteFileText(L"in.txt", "@F000\n31 40 00 03\nq\n");
    // The 0xF000 argument is subtracted from the file's addresses: @F000 maps to position 0, so
    // the fourth byte, 03, ends up at index 3.
    Check(load(L"", L"in.txt", L"dst.bin", 5, 0, 0, 0, 0xF000, 0, 0, 0, record, g_window) == 0,
          "LoadFile TI-TXT");
    Check(ReadFileBytes(L"dst.bin")[3] == 0x03, "TI-TXT image");
    Check(load(L"", L"in.txt", L"dst.bin", 9, 0, 0, 0, 0, 0, 0, 0, record, g_window) == 7,
          "unknown format");
    Check(load(L"", L"nosuch", L"dst.bin", 1, 0, 0, 0, 0, 0, 0, 0, record, g_window) == 1,
          "missing source");
    // The two 0xFFFFFFFF values are the low and high halves of a 64-bit offset of -1.
    Check(load(L"", L"in.txt", L"dst.bin", 1, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0, record,
               g_window) == 1,
          "negative offset");
    TakeProgress();

    // Binary loader, lane 1, with the byte sum; 64-bit halves for the offset.
    WriteFileBytes(L"src.bin", {0xA0, 0xA1, 0xA2, 0xA3, 0xA4});
    create("lane.bin", 8, 0, 0xEE, 0, 0, g_window);
    TakeProgress();
    Check(load(L"", L"src.bin", L"lane.bin", 0, 1, 1, 0, 0, 0, 0, 1, record, g_window) == 0,
          "binary lane 1");
    // Every second source byte is taken, starting with the first: A0, A2 and A4. They go to
    // consecutive positions from offset 1, and the rest keeps the fill.
    Check(ReadFileBytes(L"lane.bin") == Bytes({0xEE, 0xA0, 0xA2, 0xA4, 0xEE, 0xEE, 0xEE, 0xEE}),
          "binary lane image");
    uint32_t sum;
    std::memcpy(&sum, record + 104, 4);
    // The sum covers only the three bytes loaded, not the whole source. It is 0x1E6, so it also
    // shows that the total is not cut to one byte.
    Check(sum == 0xA0 + 0xA2 + 0xA4, "LoadSum");
    std::vector<unsigned> bin_progress = TakeProgress();
    Check(bin_progress == std::vector<unsigned>({0}), "binary progress");
    if (bin_progress.size() != 1) Show("binary progress", bin_progress);

    // Converter plug-in: the test converter reverses the file.
    WriteFileBytes(L"rev.bin", {3, 2, 1});
    // The first argument names the converter DLL. The source 3, 2, 1 is reversed before loading,
    // so the first byte of the image must be 1.
    Check(load(L"hk_converter_plugin.dll", L"rev.bin", L"lane.bin", 0, 0, 0, 0, 0, 0, 0, 0, record,
               g_window) == 0,
          "converter");
    Check(ReadFileBytes(L"lane.bin")[0] == 1, "converted image");
    TakeProgress();

    // POF: not a POF file (4), another device (6).
    Bytes pof = {'P', 'O', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    WriteFileBytes(L"a.pof", pof);
    Check(load(L"", L"a.pof", L"lane.bin", 4, 0, 0, 0, 0, 0, 0, 0, record, g_window) == 4,
          "POF header");
    // Repairs the third letter of the header, so the next load gets past the header test and
    // reaches the device comparison.
    pof[2] = 'F';
    for (uint8_t b : Bytes{2, 0, 3, 0, 0, 0, 'A', 'B', 'C', 8, 0, 0, 0, 0, 0}) pof.push_back(b);
    WriteFileBytes(L"a.pof", pof);
    // The start of the record holds the expected device name. XYZ differs from the ABC in the
    // file, which gives result 6.
    std::strcpy(reinterpret_cast<char*>(record), "XYZ");
    Check(load(L"", L"a.pof", L"lane.bin", 4, 0, 0, 0, 0, 0, 0, 0, record, g_window) == 6,
          "POF device mismatch");
    // The queue was last emptied before both POF loads, so this covers the two of them.
    Check(TakeProgress().empty(), "POF posts nothing");

    // Writers: outputs stay for the peers; the buffer spans a 64 KiB boundary.
    const Bytes pattern = Pattern(0x10010, 42);
    WriteFileBytes(L"pattern.bin", pattern);
    Check(save(0, L"pattern.bin", L"out.hex", 1, 0, 0, 0, 0, record, g_window) == 0, "save HEX");
    std::vector<unsigned> progress = TakeProgress();
    // The list has 101 entries: the hundredth is 100 and the closing 0 follows it.
    Check(progress.size() == 101 && progress[99] == 100 && progress[100] == 0, "HEX progress");
    Check(save(0, L"pattern.bin", L"out.srec", 2, 0, 0, 0, 0, record, g_window) == 0,
          "save S-record");
    // The range starts at 4 and is as long as the whole buffer, so it runs 4 bytes past the end.
    // 0x1000C bytes come from the buffer and the rest is filled with zeros.
    Check(save(0, L"pattern.bin", L"out.bin", 0, 4, 0, 0x10010, 0, record, g_window) == 0,
          "save binary");
    Bytes out = ReadFileBytes(L"out.bin");
    Check(out.size() == 0x10010 && std::memcmp(out.data(), pattern.data() + 4, 0x1000C) == 0 &&
              out[0x1000C] == 0,
          "binary output");
    // Source and target are the same file. The binary writer answers -1 and the text writer 1, and
    // the final comparison proves that neither changed the buffer.
    Check(save(0, L"pattern.bin", L"pattern.bin", 0, 0, 0, 16, 0, record, g_window) == -1 &&
              save(0, L"pattern.bin", L"pattern.bin", 1, 0, 0, 0, 0, record, g_window) == 1 &&
              ReadFileBytes(L"pattern.bin") == pattern,
          "save onto the buffer");
    Check(save(0, L"pattern.bin", L"x", 7, 0, 0, 16, 0, record, g_window) == -1, "save format 7");
    WriteFileBytes(L"empty.bin", {});
    Check(save(0, L"empty.bin", L"empty.hex", 1, 0, 0, 0, 0, record, g_window) == 0,
          "save empty buffer");
    TakeProgress();

    // Checksums against plain sums of the pattern.
    uint64_t bytes = 0, le = 0, be = 0;
    for (size_t i = 0; i < 1000; ++i) bytes += pattern[i];
    for (size_t i = 0; i + 1 < 1000; i += 2) {
        le += pattern[i] | pattern[i + 1] << 8;
        be += pattern[i] << 8 | pattern[i + 1];
    }
    // The bounds are inclusive, so 0 to 999 covers the 1000 bytes summed above. In the word modes
    // below they count words: 0 to 499 is the same 1000 bytes.
    Check(checksum("", L"pattern.bin", 0x00, 0, 0, 999, 0, 0, 0, 0) == bytes, "byte sum");
    Check(checksum("", L"pattern.bin", 0x01, 0, 0, 999, 0, 0, 0, 0) == ~bytes, "byte sum not");
    // Negation wraps modulo 2^64, which the unsigned subtraction 0 - le reproduces.
    Check(checksum("", L"pattern.bin", 0x12, 0, 0, 499, 0, 0, 0, 0) == 0 - le, "word sum neg");
    Check(checksum("", L"pattern.bin", 0x20, 0, 0, 499, 0, 0, 0, 0) == be, "big-endian sum");
    // A start of 5 beyond an end of 4 selects nothing and gives 0.
    Check(checksum("", L"pattern.bin", 0x00, 5, 0, 4, 0, 0, 0, 0) == 0, "empty range");
    // 0x12 returns in the upper 32 bits, and 0x345 + 0x10 = 0x355 in the lower. Swapped or lost
    // arguments would change the value.
    Check(checksum("hk_checksum_plugin.dll", L"", 0, 0, 0, 0, 0, 0x12, 0x345, 0x10) ==
              0x1200000355ull,
          "checksum plug-in");
    Check(checksum("hk_empty_plugin.dll", L"", 0, 0, 0, 0, 0, 0, 0, 0) == 1, "plug-in entries");

    // A 40-byte header of 0xAB is followed by the little-endian words 1 and 2 and one odd byte.
    // The expected result is 3, so neither the header nor the trailing 7 is added; the sum is
    // stored in the file from byte 28.
    Bytes prj(40, 0xAB);
    for (uint8_t b : Bytes{1, 0, 0, 0, 2, 0, 0, 0, 7}) prj.push_back(b);
    WriteFileBytes(L"p.prj", prj);
    Check(project(L"p.prj") == 0, "CalCulateProjectChecksum");
    Bytes after = ReadFileBytes(L"p.prj");
    Check(after.size() == prj.size() && after[28] == 3 && after[29] == 0 && after[31] == 0,
          "project word sum");
    Check(project(L"nosuch.prj") == 1, "missing project");

    // JEDEC: a fuse buffer written out and read back; the file stays for the peers.
    Bytes fuses = Pattern(100, 7);
    // The buffer holds one fuse per byte, so each value is cut down to 0 or 1.
    for (auto& f : fuses) f &= 1;
    WriteFileBytes(L"fuses.bin", fuses);
    uint8_t device[128] = {};
    std::strcpy(reinterpret_cast<char*>(device), "GAL16V8");
    std::strcpy(reinterpret_cast<char*>(device + 60), "ACME");
    device[96] = 20;
    Check(save(0, L"fuses.bin", L"out.jed", 3, 0, 0, 100, 0, device, g_window) == 0, "save JEDEC");
    // Both targets are filled with 0xEE, which is no fuse value, so the round trip cannot pass on
    // bytes that were never written.
    create("back.bin", 100, 0, 0xEE, 0, 0, g_window);
    create("eu.bin", 2, 0, 0xEE, 0, 0, g_window);
    TakeProgress();
    // The target string holds several file names separated by semicolons, here with an empty place
    // in the middle.
    Check(load(L"", L"out.jed", L"back.bin;;eu.bin", 3, 0, 0, 0, 0, 0, 0, 0, device, g_window) == 0,
          "load JEDEC");
    Check(ReadFileBytes(L"back.bin") == fuses, "JEDEC round trip");
    Check(TakeProgress().empty(), "JEDEC posts nothing");
    Bytes jed = ReadFileBytes(L"out.jed");
    Check(std::string(jed.begin(), jed.end()).find("TITLE      : out.jed\r\n") != std::string::npos,
          "JEDEC title");

    // Serial numbers through the test plug-ins, into buffer files and a project file.
    Check(sn_init(2, L"hk_sn_plugin_kind2.dll", 0x01020304, 0, 0, 0, 0) == 0x01020304, "SNInit");
    Check(sn_inc(2, L"hk_sn_plugin_kind2.dll", 1, 0, 0, 0) == 0x01020304, "SNInc");
    // The test plug-in puts its arguments into decimal digits: 1, 2 and 3 give 321. The 9 leaves
    // no trace, so this kind does not use that position. The failed call adds 1000, which tells
    // the two exports apart.
    Check(sn_begin(2, L"hk_sn_plugin_kind2.dll", 1, 9, 2, 3) == 321, "BeginProgrammingSN");
    Check(sn_failed(2, L"hk_sn_plugin_kind2.dll", 1, 9, 2, 3) == 1321, "FailedProgrammingSN");
    Check(sn_begin(1, L"hk_sn_plugin_kind1.dll", 1, 9, 2, 3) == 0, "BeginProgrammingSN kind 1");
    // Kind 1 uses the first four numbers and ignores the last two, while kind 2 skips only the
    // second. The nines mark the positions that must not show up in the result.
    Check(sn_prompt(1, L"hk_sn_plugin_kind1.dll", 1, 2, 3, 4, 9, 9) == 4321, "SNPrompt kind 1");
    Check(sn_prompt(2, L"hk_sn_plugin_kind2.dll", 1, 9, 2, 3, 4, 5) == 54321, "SNPrompt kind 2");
    // An unknown kind returns 0 even though the DLL does not exist; a known kind with the same
    // missing DLL returns 1.
    Check(sn_init(3, L"nosuch.dll", 0, 0, 0, 0, 0) == 0, "unknown kind");
    Check(sn_init(1, L"nosuch.dll", 0, 0, 0, 0, 0) == 1, "missing plug-in");
    // The leading 5 in these names matches the number passed to SNToBuffer below. The two fills
    // differ so that each buffer shows which bits were changed.
    create("5TMP0", 0x20, 0, 0xFF, 0, 0, g_window);
    create("5TMP1", 0x8, 0, 0xC5, 0, 0, g_window);
    TakeProgress();
    Check(sn_to_buffer(L"sn.lst", 5, nullptr) == 0, "SNToBuffer");
    Bytes b0 = ReadFileBytes(L"5TMP0");
    // The serial number 0x01020304 is stored high byte first from 0x10, and the byte just before
    // it keeps its fill.
    Check(b0.size() == 0x20 && b0[0x10] == 1 && b0[0x13] == 4 && b0[0x0F] == 0xFF, "serial bytes");
    // 0xC5 becomes 0xC4: only the lowest bit is replaced and the others keep the fill.
    Check(ReadFileBytes(L"5TMP1")[4] == 0xC4, "masked serial byte");
    // A project with one 0x100-byte buffer at file offset 0x200, which ends exactly at the file
    // size of 0x300. The list line puts its bytes at hexadecimal address 10, so they must appear
    // at 0x200 + 0x10 = 0x210.
    Bytes prj2(0x300, 0);
    prj2[40] = 1;
    prj2[40 + 40] = 0x00;
    prj2[40 + 41] = 0x01;   // BufSize 0x100
    prj2[40 + 105] = 0x02;  // BufOffset 0x200
    WriteFileBytes(L"p2.prj", prj2);
    WriteFileText(L"p2.lst", "0 10 AB CD\n");
    Check(sn_to_buffer(L"p2.lst", 0, "p2.prj") == 0, "SNToBuffer project");
    Bytes p2 = ReadFileBytes(L"p2.prj");
    Check(p2[0x210] == 0xAB && p2[0x211] == 0xCD, "project serial bytes");
    Check(project(L"p2.prj") == 0, "project checksum after serial");

    FreeLibrary(dll);
    std::printf("HOSTKIT WINE TEST: %s (%d checks, %d failed, %d-bit)\n",
                g_failures ? "FAIL" : "PASS", g_checks, g_failures,
                static_cast<int>(sizeof(void*) * 8));
    // The exit code agrees with the printed verdict, so a script can use either.
    return g_failures ? 1 : 0;
}
