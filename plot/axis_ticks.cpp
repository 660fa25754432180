#include "plot/axis_ticks.h"

#include <cmath>

namespace arflow {

std::vector<double> LinearTicks(double lo, double hi, int count) {
  const double range = hi - lo;
  const double power = std::pow(10.0, std::floor(std::log10(range / count)));
  double step = power;
  for (const double m : {2.0, 5.0, 10.0}) {
    if (std::fabs(range / (m * power) - count) < std::fabs(range / step - count)) step = m * power;
  }
  std::vector<double> ticks;
  // Multiples of the step, formed from their index so that no error accumulates;
  // a tick within a millionth of a step of an end still counts.
  const double slack = step * 1e-6;
  for (double k = std::ceil((lo - slack) / step); k * step <= hi + slack; ++k)
    ticks.push_back(k * step == 0 ? 0 : k * step);
  return ticks;
}

std::vector<double> LogTicks(double lo, double hi) {
  std::vector<double> ticks;
  const double first = std::ceil(lo);
  const double last = std::floor(hi);
  if (last - first >= 1) {
    for (double e = first; e <= last; ++e) ticks.push_back(e);
    return ticks;
  }
  for (double e = std::floor(lo); e <= std::ceil(hi); ++e) {
    for (const double m : {1.0, 2.0, 5.0}) {
      const double t = e + std::log10(m);
      if (t >= lo && t <= hi) ticks.push_back(t);
    }
  }
  return ticks;
}

}  // namespace arflow
