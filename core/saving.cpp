#include "saving.h"

#include "numbertext.h"

#include <cmath>

// Each operation below is rounded on its own: the build compiles this file without contraction
// into fused multiply-adds, and nothing is reordered or factored out, so that the result is the
// same on every compiler and processor.

namespace velbrina {

namespace {
constexpr double kWeightShutter = 0.6;
constexpr double kWeightWindow = 0.4;
constexpr double kFactor = 0.0216;
}  // namespace

bool transmittanceUnusable(double transmittance) { return transmittance == 0.0; }

std::optional<double> netSaving(const SavingInputs& in)
{
    const double u = in.transmittance;
    if (transmittanceUnusable(u))
        return std::nullopt;

    const double uIn = 1.0 / (1.0 / u + in.resistanceInitial);
    const double uFin = 1.0 / (1.0 / u + in.resistanceFinal);
    const double uCorrIn = kWeightShutter * uIn + kWeightWindow * u;
    const double uCorrFin = kWeightShutter * uFin + kWeightWindow * u;

    const double savingIn =
        in.surface * (u - uCorrIn) * kFactor * in.boundary * in.degreeDays * in.systemFactor;
    const double savingFin =
        in.surface * (u - uCorrFin) * kFactor * in.boundary * in.degreeDays * in.systemFactor;

    const double net = savingFin - savingIn;
    if (!std::isfinite(net))
        return std::nullopt;
    return roundToCents(net);
}

}  // namespace velbrina
