// The simulated board's time for the framework's delays and UART1's rates, for the floors of
// the benchmarks.
#pragma once

// One DelayUs unit on the simulated board.
constexpr double kBoardUnitNs = 833;

inline double DelayMsSeconds(int n) {
    return n * 1200 * kBoardUnitNs / 1e9;
}
inline double DelayUsSeconds(int n) {
    const long units = n <= 9 ? n : n <= 99 ? n + n / 7 : n + n / 5;
    return units * kBoardUnitNs / 1e9;
}
// The rate UART1 makes of a rate asked for.
inline double BoardRate(int baud) {
    return 50e6 / ((3125000 / baud) * 16.0);
}
