// The target clock synthesizer's frequency table: 100 output frequencies from 50.0 to 99.5 MHz
// in 0.5 MHz steps, each with its output divider and the PLL setting for the 16 MHz reference.
#pragma once

#include <array>
#include <cstdint>

struct FreqEntry {
    int16_t Freq;  // output frequency in units of 100 kHz
    int16_t Div;   // output divider
    int16_t PllN, PllR, PllQ, PllP;
    int16_t VcoMhz;  // VCO frequency, whole MHz (only the VCO range code depends on it)
};
static_assert(sizeof(FreqEntry) == 14);

constexpr int kFreqEntries = 100;

// clang-format off
constexpr std::array<FreqEntry, kFreqEntries> FreqTable{{
    {500, 4, 4075, 0, 25, 1, 200},
    {505, 4, 4040, 80, 25, 1, 202},
    {510, 4, 4080, 160, 25, 1, 204},
    {515, 4, 4017, 234, 25, 1, 206},
    {520, 3, 4095, 210, 19, 1, 156},
    {525, 3, 4095, 286, 19, 1, 157},
    {530, 3, 3975, 350, 19, 1, 159},
    {535, 3, 3852, 24, 20, 1, 160},
    {540, 3, 4050, 100, 20, 1, 162},
    {545, 3, 3924, 168, 20, 1, 163},
    {550, 3, 3960, 240, 20, 1, 165},
    {555, 3, 3996, 312, 20, 1, 166},
    {560, 3, 4095, 0, 21, 1, 168},
    {565, 3, 4068, 72, 21, 1, 169},
    {570, 3, 3933, 138, 21, 1, 171},
    {575, 3, 3795, 198, 21, 1, 172},
    {580, 3, 4089, 282, 21, 1, 174},
    {585, 3, 3861, 330, 21, 1, 175},
    {590, 3, 4071, 46, 22, 1, 177},
    {595, 3, 3927, 110, 22, 1, 178},
    {600, 3, 4085, 182, 22, 1, 180},
    {605, 3, 3993, 242, 22, 1, 181},
    {610, 3, 4026, 308, 22, 1, 183},
    {615, 3, 4059, 22, 23, 1, 184},
    {620, 3, 4092, 88, 23, 1, 186},
    {625, 3, 3750, 140, 23, 1, 187},
    {630, 3, 3969, 210, 23, 1, 189},
    {635, 3, 3810, 260, 23, 1, 190},
    {640, 3, 4092, 0, 24, 1, 192},
    {645, 3, 3870, 60, 24, 1, 193},
    {650, 2, 4095, 126, 16, 1, 130},
    {655, 2, 4061, 186, 16, 1, 131},
    {660, 2, 4092, 248, 16, 1, 132},
    {665, 2, 3990, 300, 16, 1, 133},
    {670, 2, 4087, 366, 16, 1, 134},
    {675, 2, 4050, 420, 16, 1, 135},
    {680, 2, 4080, 0, 17, 1, 136},
    {685, 2, 3973, 58, 17, 1, 137},
    {690, 2, 4071, 118, 17, 1, 138},
    {695, 3, 3753, 18, 26, 1, 208},
    {700, 2, 4095, 234, 17, 1, 140},
    {705, 2, 4089, 290, 17, 1, 141},
    {710, 2, 4047, 342, 17, 1, 142},
    {715, 2, 4004, 392, 17, 1, 143},
    {720, 2, 4095, 0, 18, 1, 144},
    {725, 2, 4060, 56, 18, 1, 145},
    {730, 2, 4088, 112, 18, 1, 146},
    {735, 2, 3969, 162, 18, 1, 147},
    {740, 2, 4070, 220, 18, 1, 148},
    {745, 2, 4023, 270, 18, 1, 149},
    {750, 2, 4050, 324, 18, 1, 150},
    {755, 2, 4077, 378, 18, 1, 151},
    {760, 2, 4085, 0, 19, 1, 152},
    {765, 2, 3978, 52, 19, 1, 153},
    {770, 2, 4081, 106, 19, 1, 154},
    {775, 2, 4030, 156, 19, 1, 155},
    {780, 2, 4095, 210, 19, 1, 156},
    {785, 2, 4082, 260, 19, 1, 157},
    {790, 2, 4092, 306, 19, 1, 158},
    {795, 2, 3975, 350, 19, 1, 159},
    {800, 1, 2555, 0, 20, 2, 80},
    {805, 1, 2415, 60, 20, 2, 80},
    {810, 1, 2511, 124, 20, 2, 81},
    {815, 1, 2445, 180, 20, 2, 81},
    {820, 1, 2583, 252, 20, 2, 82},
    {825, 1, 2475, 300, 20, 2, 82},
    {830, 1, 2573, 372, 20, 2, 83},
    {835, 1, 2505, 420, 20, 2, 83},
    {840, 1, 2667, 0, 21, 2, 84},
    {845, 1, 2535, 60, 21, 2, 84},
    {850, 1, 2635, 124, 21, 2, 85},
    {855, 1, 2565, 180, 21, 2, 85},
    {860, 1, 2709, 252, 21, 2, 86},
    {865, 1, 2595, 300, 21, 2, 86},
    {870, 1, 2697, 372, 21, 2, 87},
    {875, 1, 2625, 420, 21, 2, 87},
    {880, 1, 2805, 0, 22, 2, 88},
    {885, 1, 2655, 60, 22, 2, 88},
    {890, 1, 2759, 124, 22, 2, 89},
    {895, 1, 2685, 180, 22, 2, 89},
    {900, 2, 4095, 182, 22, 1, 180},
    {905, 2, 3982, 220, 22, 1, 181},
    {910, 2, 4095, 270, 22, 1, 182},
    {915, 2, 4026, 308, 22, 1, 183},
    {920, 2, 4094, 0, 23, 1, 184},
    {925, 2, 4070, 44, 23, 1, 185},
    {930, 2, 4092, 88, 23, 1, 186},
    {935, 2, 3927, 126, 23, 1, 187},
    {940, 2, 4089, 174, 23, 1, 188},
    {945, 2, 3969, 210, 23, 1, 189},
    {950, 2, 4085, 258, 23, 1, 190},
    {955, 2, 4011, 294, 23, 1, 191},
    {960, 2, 4092, 0, 24, 1, 192},
    {965, 2, 4053, 42, 24, 1, 193},
    {970, 2, 4074, 84, 24, 1, 194},
    {975, 2, 4095, 126, 24, 1, 195},
    {980, 2, 4067, 164, 24, 1, 196},
    {985, 2, 3940, 200, 24, 1, 197},
    {990, 2, 4059, 246, 24, 1, 198},
    {995, 2, 3980, 280, 24, 1, 199},
}};
// clang-format on

// Rows kept as the board's table has always held them: their PLL values miss the relation by
// a digit, but the synthesizer still makes their frequency within 0.1 %. Rows 29 and 99 missed
// it too and gave another clock (43.0 MHz with the VCO outside its range code for 64.5, 96.97
// MHz for 99.5): they hold the values the relation gives.
constexpr std::array<int, 3> kFreqRowsAsStored{20, 58, 96};

namespace freqtable {

constexpr int FloorLog2(int n) {
    int l = -1;
    for (; n > 0; n >>= 1) ++l;
    return l;
}

// The PLL relation for the 16 MHz reference: an integer M with 16 x N / M = Freq x Div / 10 MHz
// exactly, P = 4 - floor(log2(N / M)), N' = N x 2^P, Q = floor(N' / M), R = N' - M x Q.
constexpr bool FollowsRelation(const FreqEntry& e) {
    if (e.PllQ <= 0) return false;
    const long np = static_cast<long>(e.PllN) << e.PllP;
    if ((np - e.PllR) % e.PllQ != 0) return false;
    const long m = (np - e.PllR) / e.PllQ;
    if (m <= 0 || m > 511) return false;
    return 160L * e.PllN == static_cast<long>(e.Freq) * e.Div * m && e.PllQ == np / m &&
           e.PllR == np - m * e.PllQ && e.PllP == 4 - FloorLog2(static_cast<int>(e.PllN / m)) &&
           e.VcoMhz == e.Freq * e.Div / 10;
}

constexpr bool StoredAsIs(int index) {
    for (int i : kFreqRowsAsStored)
        if (i == index) return true;
    return false;
}

constexpr bool TableHolds() {
    for (int i = 0; i < kFreqEntries; ++i) {
        const FreqEntry& e = FreqTable[i];
        if (e.Freq != 500 + 5 * i) return false;
        if (!StoredAsIs(i) && !FollowsRelation(e)) return false;
        if (e.PllN > 4095 || e.PllR > 511 || e.PllQ > 63 || e.PllP > 7) return false;
    }
    return true;
}

}  // namespace freqtable

static_assert(freqtable::TableHolds());
