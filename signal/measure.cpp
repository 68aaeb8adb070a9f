// Mean and true RMS of one channel's whole buffer in volts. Both sum in
// double precision in index order, so the printed figures do not depend on
// how the compiler might regroup the additions.
#include "signal/measure.h"

#include <cmath>

#include "signal/samples.h"

namespace {
constexpr double SAMPLE_COUNT_D = 1024.0;  // every sample counts, not only those on screen
}  // namespace

double ComputeMean(const uint16_t* samples, double voltsPerDiv) {
    double sum = 0.0;
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        sum += SampleToVolts(samples[i], voltsPerDiv);
    }
    return sum / SAMPLE_COUNT_D;
}

double ComputeTrueRms(const uint16_t* samples, double voltsPerDiv) {
    double sumSq = 0.0;
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        const double v = SampleToVolts(samples[i], voltsPerDiv);
        sumSq += v * v;
    }
    double q = sumSq / SAMPLE_COUNT_D;
    // A sum of squares cannot be negative; the guard keeps sqrt defined
    // whatever rounding does.
    if (q < 0) {
        q = -q;
    }
    return std::sqrt(q);
}
