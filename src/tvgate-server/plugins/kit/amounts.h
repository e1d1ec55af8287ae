#pragma once

#include <cmath>

namespace tvgate::plug::kit {

/// To whole multiples of 1/`parts`, halves away from zero. A number too large to have such a fraction stays as it is.
inline double rounded_to(double value, double parts) {
    const double rounded = std::round(value * parts) / parts;
    return std::isfinite(rounded) ? rounded : value;
}

/// Down to whole multiples of 1/`parts`, by the decimal value: 410 / 50 is 8.2, although its double is just below that.
inline double cut_to(double value, double parts) {
    constexpr double kBinaryError = 1e-14;
    const double scaled = value * parts;
    const double cut = std::floor(scaled + std::fabs(scaled) * kBinaryError) / parts;
    return std::isfinite(cut) ? cut : value;
}

inline double rounded_money(double roubles) {
    return rounded_to(roubles, 100);
}

inline double rounded_volume(double litres) {
    return rounded_to(litres, 1000);
}

}  // namespace tvgate::plug::kit
