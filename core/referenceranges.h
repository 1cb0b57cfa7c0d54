// The ranges that every number read from the reference database must lie in before it is shown
// or used. The bounds are those of assets/reference-data/ranges.csv (with the reason of each),
// compiled in by the build: nothing here repeats a bound.
#pragma once

#include <string>
#include <string_view>

namespace velbrina {

struct ReferenceRange {
    std::string_view name;  // the entry's "voce" in ranges.csv
    double bottom;
    bool bottomIncluded;
    double top;
    bool topIncluded;

    // True for a finite value inside the range.
    constexpr bool holds(double value) const
    {
        // A NaN fails every comparison; an infinity fails one of the bounds.
        return (bottomIncluded ? value >= bottom : value > bottom)
               && (topIncluded ? value <= top : value < top);
    }
};

inline constexpr ReferenceRange kReferenceRanges[] = {
#include "reference_ranges.inc"
};

// The range of the entry `name`; naming an entry that ranges.csv lacks fails the build where
// the result initializes a constant.
constexpr const ReferenceRange& referenceRange(std::string_view name)
{
    for (const ReferenceRange& range : kReferenceRanges)
        if (range.name == name)
            return range;
    throw "no such entry in ranges.csv";
}

inline constexpr const ReferenceRange& kResistanceRange = referenceRange("resistenza_supp");
inline constexpr const ReferenceRange& kTransmittanceRange = referenceRange("trasmittanza_infisso");
inline constexpr const ReferenceRange& kDegreeDaysRange = referenceRange("gradi_giorno");
inline constexpr const ReferenceRange& kBoundaryRange = referenceRange("coeff_confine");
inline constexpr const ReferenceRange& kSystemFactorRange = referenceRange("rendim");

// The range in words, for a message: "da 0.08 a 0.455", "oltre 0 e fino a 6000".
std::string rangeText(const ReferenceRange& range);

}  // namespace velbrina
