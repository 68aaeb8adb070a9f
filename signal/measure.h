// Mean and true RMS of one channel's whole buffer, in volts.
#pragma once

#include <cstdint>

double ComputeMean(const uint16_t* samples, double voltsPerDiv);
double ComputeTrueRms(const uint16_t* samples, double voltsPerDiv);
