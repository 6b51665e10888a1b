// Profile C: the double-word write at NVMADRU:NVMADR from the latches at table page 0xFA, which
// starts only right after the NVMKEY sequence and takes double-word aligned addresses; the
// protection word's four bits; the erase that keeps executive memory; and the programming
// executive in Enhanced ICSP, entered only when executive memory holds something.
#include <gtest/gtest.h>

#include <vector>

#include "icsp_host.h"

namespace icsptest {
namespace {

constexpr uint32_t kMovW12Tblpag = 0x8802AC, kMovW10Nvmcon = 0x88394A, kMovW1Nvmkey = 0x883971,
                   kBsetWr = 0xA8E729;

// The two instructions into the latches and NVMADRU:NVMADR := address, NVMCON := 0x4001.
std::vector<uint32_t> LoadPair(uint32_t address, uint32_t first, uint32_t second) {
    std::vector<uint32_t> w{
        MovLit(0xFA, 12),  kMovW12Tblpag,
        MovLit(first, 0),  MovLit((second >> 16 & 0xFF) << 8 | (first >> 16 & 0xFF), 1),
        MovLit(second, 2), 0xEB0300,
        0xEB0380};
    for (uint32_t t : {0xBB0BB6u, 0xBBDBB6u, 0xBBEBB6u, 0xBB1BB6u}) w.insert(w.end(), {t, 0, 0});
    w.insert(w.end(), {MovLit(address, 3), MovLit(address >> 16, 4), 0x883953, 0x883964,
                       MovLit(0x4001, 10), kMovW10Nvmcon});
    return w;
}

std::vector<uint32_t> Keys(std::initializer_list<uint8_t> keys) {
    std::vector<uint32_t> w;
    for (uint8_t k : keys) w.insert(w.end(), {MovLit(k, 1), kMovW1Nvmkey});
    return w;
}

// WR starts the write only right after 0x55, 0xAA; otherwise it is reported and nothing moves.
TEST(ProfileC, DoubleWordWriteWantsTheKeySequence) {
    struct Case {
        const char* what;
        std::vector<uint8_t> keys;
        bool keysFirst;  // the sequence before the NVMCON write instead of after it
        bool writes;
    };
    const Case cases[] = {{"0x55, 0xAA", {0x55, 0xAA}, false, true},
                          {"no keys", {}, false, false},
                          {"0xAA, 0x55", {0xAA, 0x55}, false, false},
                          {"0x55 alone", {0x55}, false, false},
                          {"keys before NVMCON", {0x55, 0xAA}, true, false}};
    for (const Case& c : cases) {
        Core core("c-11264");
        std::vector<uint32_t> stream = LoadPair(0x100, 0x123456, 0xABCDEF);
        std::vector<uint32_t> keys;
        for (uint8_t k : c.keys) {
            const std::vector<uint32_t> one = Keys({k});
            keys.insert(keys.end(), one.begin(), one.end());
        }
        stream.insert(c.keysFirst ? stream.end() - 2 : stream.end(), keys.begin(), keys.end());
        stream.push_back(kBsetWr);
        core.Run(stream);
        Store store(core.store, core.chipPreset);
        EXPECT_EQ(store.Word(0x80), c.writes ? 0x123456u : kErased) << c.what;
        EXPECT_EQ(store.Word(0x81), c.writes ? 0xABCDEFu : kErased) << c.what;
        EXPECT_EQ(core.reports.empty(), c.writes) << c.what;
    }
}

// A pair address off the double-word boundary is reported and taken as the boundary below it;
// writing a pair that is not erased is counted.
TEST(ProfileC, DoubleWordAlignmentAndWritesWithoutErase) {
    Core core("c-11264");
    std::vector<uint32_t> stream = LoadPair(0x102, 0x00FFFF, 0x111111);
    const std::vector<uint32_t> keys = Keys({0x55, 0xAA});
    stream.insert(stream.end(), keys.begin(), keys.end());
    stream.push_back(kBsetWr);
    core.Run(stream);
    Store store(core.store, core.chipPreset);
    EXPECT_EQ(store.Word(0x80), 0x00FFFFu);
    EXPECT_EQ(store.Word(0x81), 0x111111u);
    ASSERT_EQ(core.reports.size(), 1u);
    EXPECT_EQ(core.reports[0], "double-word write at 0x000102, not double-word aligned");
    EXPECT_EQ(core.stats.doublePrograms, 0u);
    core.now += 1'000'000;
    core.Run(stream);
    EXPECT_EQ(core.stats.doublePrograms, 1u);
    EXPECT_EQ(core.stats.pairWrites, 2u);
}

// Of the protection word (the third instruction from the end) only bits 5, 4, 1 and 0 are kept;
// bits 1 and 0 not both set hide program memory from the next entry; the erase (0x400D) clears it
// and leaves executive memory.
TEST(ProfileC, ProtectionWordAndTheErase) {
    Core core("c-11264");
    Store store(core.store, core.chipPreset);
    const uint32_t word = core.chipPreset.instructions - 3;
    store.SetWord(word, 0x000002);
    store.SetWord(7, 0x123456);
    store.SetExecutive(0, 0x0A0B0C);
    core.nvm.Enter();
    EXPECT_EQ(core.nvm.Read(2 * 7), 0u) << "protected";
    store.SetWord(word, 0x000013);
    core.nvm.Enter();
    EXPECT_EQ(core.nvm.Read(2 * word), 0xFFFFDFu) << "unkept bits read 1";
    EXPECT_EQ(core.nvm.Read(2 * 7), 0x123456u);
    EXPECT_EQ(core.nvm.Read(0x800000), 0x0A0B0Cu);
    std::vector<uint32_t> erase{MovLit(0x400D, 10), kMovW10Nvmcon};
    const std::vector<uint32_t> keys = Keys({0x55, 0xAA});
    erase.insert(erase.end(), keys.begin(), keys.end());
    erase.push_back(kBsetWr);
    core.Run(erase);
    EXPECT_EQ(store.Word(7), kErased);
    EXPECT_EQ(store.Executive(0), 0x0A0B0Cu) << "executive memory stays";
    EXPECT_TRUE(core.reports.empty()) << core.reports.front();
}

constexpr uint32_t kEnhancedKey = 0x4D434850;

struct ExecutiveBench : Bench {
    explicit ExecutiveBench(bool fails = false) : Bench("c-11264", {}, 1, fails) {
        Store(store, chipPreset).SetExecutive(0, 0x000000);
    }
};

// Sends a command, lets go of PGD, waits for the executive to pull it low and returns the
// words of its answer.
std::vector<uint16_t> Exchange(Host& h, const std::vector<uint16_t>& command, size_t answer) {
    for (uint16_t w : command) h.SendWord(w);
    h.Release();
    while (h.PgdNow() == 1) h.Wait(1000);
    std::vector<uint16_t> words;
    for (size_t i = 0; i < answer; ++i) words.push_back(h.ReceiveWord());
    return words;
}

TEST(Executive, EnteredOnlyWhenExecutiveMemoryIsProgrammed) {
    for (const bool programmed : {false, true}) {
        Bench b("c-11264");
        if (programmed) Store(b.store, b.chipPreset).SetExecutive(100, 0x000000);
        Host h(b);
        h.edgeNs = 300;
        h.PowerOn();
        h.Enter(kEnhancedKey, 0);
        EXPECT_EQ(b.chip.InEnhancedIcsp(), programmed);
        EXPECT_EQ(b.stats.refusedEntries, programmed ? 0u : 1u);
    }
}

// After the command and the release, PGD high for the command's time, then low; the answer's
// bits MSB first, each put out as PGC rises and held through the fall; low between words.
TEST(Executive, BusyThenReadyThenTheAnswer) {
    ExecutiveBench b;
    Host h(b);
    h.edgeNs = 300;
    h.PowerOn();
    h.Enter(kEnhancedKey, 0);
    for (uint16_t w : {0xE005, 0x0000, 0x2C00, 0x0000, 0x0000}) h.SendWord(w);
    h.Release();
    EXPECT_EQ(h.PgdNow(), 1);
    h.Wait(b.chipPreset.executiveTimes.blank - 1000);
    EXPECT_EQ(h.PgdNow(), 1) << "still busy";
    h.Wait(2000);
    EXPECT_EQ(h.PgdNow(), 0) << "ready";
    bool steady = true;
    EXPECT_EQ(h.ReceiveWord(&steady), 0x1EF0);
    EXPECT_TRUE(steady);
    h.Wait(1000);
    EXPECT_EQ(h.PgdNow(), 0) << "low between words";
    EXPECT_EQ(h.ReceiveWord(), 0x0002);
    EXPECT_TRUE(b.reports.empty()) << b.reports.front();
}

// Read packs two instructions into three words and gives erased words past program memory;
// a row is programmed and read back (a bit it cannot set fails it); an unknown command is
// NACKed; with the fault every command fails.
TEST(Executive, Commands) {
    ExecutiveBench b;
    Store store(b.store, b.chipPreset);
    const uint32_t last = b.chipPreset.instructions - 1;
    store.SetWord(last - 1, 0x112233);
    store.SetWord(last, 0x445566);
    store.SetWord(last - 2, 0x000003);  // the protection word: code readable
    Host h(b);
    h.edgeNs = 300;
    h.PowerOn();
    h.Enter(kEnhancedKey, 0);
    const uint32_t at = 2 * (last - 1);
    EXPECT_EQ(
        Exchange(h, {0x2004, 4, static_cast<uint16_t>(at >> 16), static_cast<uint16_t>(at)}, 8),
        (std::vector<uint16_t>{0x1200, 8, 0x2233, 0x4411, 0x5566, 0xFFFF, 0xFFFF, 0xFFFF}));

    std::vector<uint16_t> row{0x5063, 0x0000, 0x0100};
    for (int i = 0; i < 32; ++i) row.insert(row.end(), {0x1234, 0x5678, 0x9ABC});
    EXPECT_EQ(Exchange(h, row, 2), (std::vector<uint16_t>{0x1500, 0x0002}));
    EXPECT_EQ(store.Word(0x80), 0x781234u);
    EXPECT_EQ(store.Word(0x81), 0x569ABCu);
    for (size_t i = 3; i < row.size(); ++i) row[i] = static_cast<uint16_t>(~row[i]);
    EXPECT_EQ(Exchange(h, row, 2), (std::vector<uint16_t>{0x2501, 0x0002})) << "verify failed";
    EXPECT_EQ(Exchange(h, {0x0001}, 2), (std::vector<uint16_t>{0x3000, 0x0002}));
    EXPECT_TRUE(b.reports.empty()) << b.reports.front();

    ExecutiveBench failing(true);
    Host f(failing);
    f.edgeNs = 300;
    f.PowerOn();
    f.Enter(kEnhancedKey, 0);
    EXPECT_EQ(Exchange(f, {0xE005, 0, 0x2C00, 0, 0}, 2), (std::vector<uint16_t>{0x2E02, 0x0002}));
}

// Enhanced ICSP's own clock minimums: half a microsecond a period.
TEST(Executive, ClockPeriodMinimum) {
    for (const uint64_t edge : {300u, 200u}) {
        ExecutiveBench b;
        Host h(b);
        h.edgeNs = edge;
        h.PowerOn();
        h.Enter(kEnhancedKey, 0);
        h.SendWord(0x0001);
        EXPECT_EQ(b.reports.empty(), edge == 300) << edge;
    }
}

}  // namespace
}  // namespace icsptest
