// The savings worked out by hand, each for a reason of its own: the core's suite computes them
// from the numbers, the window's from the same texts typed and chosen, with the factors among the
// rows of addFactorRows(): province "GG" + degree days, boundary "K" + coefficient, system "ETA" +
// factor. No real table holds 100 or 500 degree days, and the database's values are held to
// plausible ranges, so the window's rows hold 8 times the degree days and the factor divided by 8:
// both are exact in binary, and the last two products of the saving then round to the same
// doubles (tst_saving computes both).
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
    const char* shown;             // the result as the window shows it
    const char* windowDegreeDays;  // 8 × degreeDays
    const char* windowFactor;      // factor / 8
};

inline constexpr std::array<HandSaving, 5> kHandSavings{{
    {"small", "2", "0.1", "0.2", "1", "100", "1", "1", "0.31", "800", "0.125"},
    {"two decimals", "2.8", "0.12", "0.25", "2", "500", "1", "0.9", "5.23", "4000", "0.1125"},
    {"no trailing zero", "3.5", "0.08", "0.25", "1.5", "500", "0.5", "0.9", "3.8", "4000",
     "0.1125"},
    // Just below the midpoint of 2.83 and 2.84: multiplying by 100 and rounding gives 2.84.
    {"just below a midpoint", "2", "0.1", "0.3", "1", "500", "1", "1.05", "2.83", "4000",
     "0.13125"},
    // Fused multiply-adds would give 1.22.
    {"no fused operations", "2", "0.2", "0.3", "1", "500", "1", "1.05", "1.21", "4000", "0.13125"},
}};
