#include "saving.h"

#include "numbertext.h"

#include <cmath>

// Nothing below is rounded but the net saving, to two decimals. Each operation gives the double
// nearest to its exact result, as IEEE 754 prescribes: the build compiles this file without
// contraction into fused multiply-adds, and nothing is reordered or factored out, so that the
// result is the same on every compiler and processor.

namespace velbrina {

namespace {
constexpr double kWeightShutter = 0.6;
constexpr double kWeightWindow = 0.4;
constexpr double kFactor = 0.0216;
}  // namespace

bool transmittanceUnusable(double transmittance) { return transmittance == 0.0; }

std::optional<SavingSteps> savingSteps(const SavingInputs& in)
{
    const double u = in.transmittance;
    if (transmittanceUnusable(u))
        return std::nullopt;

    SavingSteps s{};
    s.uIn = 1.0 / (1.0 / u + in.resistanceInitial);
    s.uFin = 1.0 / (1.0 / u + in.resistanceFinal);
    s.uCorrIn = kWeightShutter * s.uIn + kWeightWindow * u;
    s.uCorrFin = kWeightShutter * s.uFin + kWeightWindow * u;

    s.savingIn =
        in.surface * (u - s.uCorrIn) * kFactor * in.boundary * in.degreeDays * in.systemFactor;
    s.savingFin =
        in.surface * (u - s.uCorrFin) * kFactor * in.boundary * in.degreeDays * in.systemFactor;

    s.net = s.savingFin - s.savingIn;
    s.rounded = roundToCents(s.net);
    return s;
}

std::optional<double> netSaving(const SavingInputs& in)
{
    const std::optional<SavingSteps> steps = savingSteps(in);
    if (!steps || !std::isfinite(steps->net))
        return std::nullopt;
    return steps->rounded;
}

}  // namespace velbrina
