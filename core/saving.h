// The yearly saving of non-renewable primary energy obtained by replacing a shutter.
#pragma once

#include <optional>

namespace velbrina {

struct SavingInputs {
    double transmittance;      // U of the window, W/m²K
    double resistanceInitial;  // additional resistance of the initial shutter, m²K/W
    double resistanceFinal;    // additional resistance of the final shutter, m²K/W
    double surface;            // shutter surface, m²
    double degreeDays;         // heating degree days of the province
    double boundary;           // boundary environment coefficient
    double systemFactor;       // heating-system factor
};

// True when the window transmittance would make the corrected transmittances a division by
// zero; the calculation then gives no result.
bool transmittanceUnusable(double transmittance);

// The net saving in kWh/year rounded to two decimals, or nothing when it cannot be computed
// (a transmittance of zero) or is not a finite number.
std::optional<double> netSaving(const SavingInputs& in);

}  // namespace velbrina
