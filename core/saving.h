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

// Every value the saving is computed through, in the order computed, as the documentation names
// them. Only `rounded` is rounded to two decimals; the others are the doubles the operations give.
struct SavingSteps {
    double uIn;        // U_in: the window's transmittance with the initial shutter closed
    double uFin;       // U_fin: the same with the final shutter
    double uCorrIn;    // Ucorr_in: weighted between shutter open and closed
    double uCorrFin;   // Ucorr_fin
    double savingIn;   // Risparmio_in, kWh/year
    double savingFin;  // Risparmio_fin, kWh/year
    double net;        // Risparmio, the difference, before rounding
    double rounded;    // the difference rounded to two decimals (roundToCents)
};

// True when the window transmittance would make the corrected transmittances a division by
// zero; the calculation then gives no result.
bool transmittanceUnusable(double transmittance);

// The steps of the saving, or nothing for a transmittance of zero. The net saving is what
// netSaving() gives only when it is finite.
std::optional<SavingSteps> savingSteps(const SavingInputs& in);

// The net saving in kWh/year rounded to two decimals, or nothing when it cannot be computed
// (a transmittance of zero) or is not a finite number.
std::optional<double> netSaving(const SavingInputs& in);

}  // namespace velbrina
