// Conversions of numbers that come from outside (replies, texts, the player) into the types the
// program keeps them in. One rule everywhere: a value beyond the type's range becomes the nearest
// end of that range, a fraction is cut toward zero, and NaN is no number at all.
#pragma once
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace number_range {

// The integer part of `value` in Int, saturated; nothing for NaN.
template <std::integral Int> std::optional<Int> toInteger(double value) {
    if (std::isnan(value)) return std::nullopt;
    // The low end is zero or a power of two, exact as a double; the high end either is exact or
    // rounds up to max + 1. Values at or beyond either saturate, anything between truncates safely.
    constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<Int>::max());
    if (value <= low) return std::numeric_limits<Int>::min();
    if (value >= high) return std::numeric_limits<Int>::max();
    return static_cast<Int>(std::trunc(value));
}

// An integer of another type in Int, saturated.
template <std::integral Int, std::integral From> Int toInteger(From value) {
    if (std::cmp_less(value, std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (std::cmp_greater(value, std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

// `value` as a float, saturated to the largest finite floats; nothing for NaN.
inline std::optional<float> toFloat(double value) {
    if (std::isnan(value)) return std::nullopt;
    constexpr double most = std::numeric_limits<float>::max();
    return static_cast<float>(value < -most ? -most : value > most ? most : value);
}

} // namespace number_range
