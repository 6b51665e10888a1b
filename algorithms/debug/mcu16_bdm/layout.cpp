// The two image layouts, built from the ParamBlock and refused (before the target is touched)
// when the walks could not end on them or would take bytes the PC did not send.
#include "framework/framework.h"
#include "mcu16_bdm.h"

namespace {

constexpr int64_t kBlockBytes = 0x10000, kPageBytes = 0x4000, kDataPageBytes = 0x400;
constexpr int kLastBlock = 0x7F, kPagesPerBlock = 4;
constexpr uint32_t kDataFlashGlobal = 0x100000;
constexpr uint32_t kProgramWindow = 0x8000, kDataWindow = 0x0800;
constexpr int kPhraseBytes = 8;
constexpr int16_t kErasedByte = 0xFF, kErasedWordEeprom = -1;

// Linear: EEPROM from 1024, 16 program pages of 16 KiB from global 0.
constexpr int64_t kEepromStart = 1024, kLinearEnd = 0x40000, kLinearSecurity = 0x3FF0F;
constexpr int kLinearPages = 16;

void CheckBuffer(int64_t bytes) {
    if (bytes < 0 || bytes > regs::DATABUF_SIZE) FatalExit("Image exceeds buffer");
}

}  // namespace

Layout PagedLayout() {
    const int first = ParamBytes[0], gapFrom = ParamBytes[1], gapTo = ParamBytes[2];
    const int dataPages = ParamBytes[3];
    const int64_t length = AreaLength[0];
    CheckBuffer(length);
    // The page numbers are kept as 8-bit values, as the page register takes them.
    const uint8_t firstPage = static_cast<uint8_t>(first * kPagesPerBlock);
    const uint8_t gapFromPage = static_cast<uint8_t>(gapFrom * kPagesPerBlock);
    const uint8_t gapToPage = static_cast<uint8_t>(gapTo * kPagesPerBlock);

    Layout l;
    l.total = length;
    l.securityByte = ParamWords[0];
    l.securityWord = ParamWords[0] - 1;
    l.phraseLcd = 86;

    Part<PhraseRun> written{0, length, {}};
    int64_t offset = 0;
    std::vector<int> blocks;
    for (int b = first; b <= kLastBlock; ++b) {
        if (b >= gapFrom && b < gapTo) continue;
        written.runs.push_back({.command = kProgramPhrase,
                                .global = static_cast<uint32_t>(b) << 16,
                                .offset = offset,
                                .bytes = kBlockBytes,
                                .pollPauseUs = 10,
                                .lcdAtStart = true,
                                .lcdHighAtStart = false});
        blocks.push_back(b);
        if (b == kLastBlock && l.securityByte != offset + 0xFF0F)
            FatalExit("Security byte not in the configuration field");
        offset += kBlockBytes;
    }
    const int64_t dataBytes = dataPages * kDataPageBytes;
    if (dataBytes > kBlockBytes) FatalExit("Data flash beyond its block");
    if (length != offset + dataBytes) FatalExit("Image length does not match the blocks");
    written.runs.push_back({.command = kProgramData,
                            .global = kDataFlashGlobal,
                            .offset = offset,
                            .bytes = dataBytes,
                            .pollPauseUs = 0,
                            .lcdAtStart = false,
                            .lcdHighAtStart = true});
    l.program.push_back(written);

    Part<WordRun> read{0, length, {}};
    offset = 0;
    std::vector<int> readBlocks;
    for (int p = firstPage; p <= 0xFF; ++p) {
        const bool skipped = p >= gapFromPage && p < gapToPage;
        read.runs.push_back({.pageReg = kPpage,
                             .page = p,
                             .first = kProgramWindow,
                             .offset = offset,
                             .bytes = skipped ? 0 : static_cast<int>(kPageBytes),
                             .lcd = true,
                             .skipped = skipped,
                             .programFlash = true,
                             .blankExpect = kErasedByte,
                             .progressPerWord = false});
        if (skipped) continue;
        if (p % kPagesPerBlock == 0) readBlocks.push_back(0x40 + p / kPagesPerBlock);
        offset += kPageBytes;
    }
    // Written through global block numbers, read through the page window: both walks must
    // cover the same blocks, else bytes would be read from where none were written.
    if (readBlocks != blocks || offset != static_cast<int64_t>(blocks.size()) * kBlockBytes)
        FatalExit("Blocks and pages do not match");
    for (int e = 0; e < dataPages; ++e) {
        read.runs.push_back({.pageReg = kEpage,
                             .page = e,
                             .first = kDataWindow,
                             .offset = offset,
                             .bytes = static_cast<int>(kDataPageBytes),
                             .lcd = true,
                             .skipped = false,
                             .programFlash = false,
                             .blankExpect = kErasedByte,
                             .progressPerWord = false});
        offset += kDataPageBytes;
    }
    l.read.push_back(read);
    return l;
}

Layout LinearLayout() {
    const int firstPage = ParamBytes[0];
    const int64_t eepromEnd = ParamWords[0], length = AreaLength[0];
    const int64_t start = static_cast<int64_t>(firstPage) * kPageBytes;
    CheckBuffer(length);
    if (firstPage >= kLinearPages) FatalExit("First page out of range");
    // The program flash is read page by page to its end, so Program must write it to there.
    if (length != kLinearEnd) FatalExit("Image length does not match the pages");
    const int64_t eepromBytes = eepromEnd - kEepromStart;
    if (eepromBytes < 0 || eepromBytes % kPhraseBytes) FatalExit("EEPROM not in whole phrases");
    // Image offsets are the global addresses of both memories: they must not overlap.
    if (eepromBytes && eepromEnd > start) FatalExit("EEPROM overlaps the program flash");

    Layout l;
    l.total = length;
    l.securityByte = kLinearSecurity;
    l.securityWord = kLinearSecurity - 1;
    l.phraseLcd = 84;
    const auto phrases = [](uint8_t command, int64_t from, int64_t bytes) {
        return Part<PhraseRun>{from,
                               bytes,
                               {{.command = command,
                                 .global = static_cast<uint32_t>(from),
                                 .offset = from,
                                 .bytes = bytes,
                                 .pollPauseUs = 2,
                                 .lcdAtStart = false,
                                 .lcdHighAtStart = false}}};
    };
    l.program.push_back(phrases(kProgramData, kEepromStart, eepromBytes));
    l.program.push_back(phrases(kProgramPhrase, start, length - start));

    Part<WordRun> eeprom{kEepromStart, eepromBytes, {}};
    if (eepromBytes)
        eeprom.runs.push_back({.pageReg = 0,
                               .page = 0,
                               .first = static_cast<uint32_t>(kEepromStart),
                               .offset = kEepromStart,
                               .bytes = static_cast<int>(eepromBytes),
                               .lcd = false,
                               .skipped = false,
                               .programFlash = false,
                               .blankExpect = kErasedWordEeprom,
                               .progressPerWord = true});
    l.read.push_back(eeprom);
    Part<WordRun> flash{start, length - start, {}};
    for (int p = firstPage; p < kLinearPages; ++p)
        flash.runs.push_back({.pageReg = kPpage,
                              .page = p,
                              .first = kProgramWindow,
                              .offset = p * kPageBytes,
                              .bytes = static_cast<int>(kPageBytes),
                              .lcd = true,
                              .skipped = false,
                              .programFlash = true,
                              .blankExpect = kErasedByte,
                              .progressPerWord = false});
    l.read.push_back(flash);
    return l;
}
