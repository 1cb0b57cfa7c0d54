// The savings worked out by hand, each for a reason of its own: the core's suite computes them
// from the numbers, the window's from the same texts typed and chosen (the factors among the rows
// of addFactorRows(): province "GG" + degree days, boundary "K" + coefficient, system "ETA" +
// factor).
#pragma once

#include <array>

struct HandSaving {
    const char* name;
    const char* u;
    const char* rIn;
    const char* rFin;
    const char* s;
    const char* degreeDays;
    const char* coefficient;
    const char* factor;
    const char* shown;  // the result as the window shows it
};

inline constexpr std::array<HandSaving, 5> kHandSavings{{
    {"small", "2", "0.1", "0.2", "1", "100", "1", "1", "0.31"},
    {"two decimals", "2.8", "0.12", "0.25", "2", "500", "1", "0.9", "5.23"},
    {"no trailing zero", "3.5", "0.08", "0.25", "1.5", "500", "0.5", "0.9", "3.8"},
    // Just below the midpoint of 2.83 and 2.84: multiplying by 100 and rounding gives 2.84.
    {"just below a midpoint", "2", "0.1", "0.3", "1", "500", "1", "1.05", "2.83"},
    // Fused multiply-adds would give 1.22.
    {"no fused operations", "2", "0.2", "0.3", "1", "500", "1", "1.05", "1.21"},
}};
