#pragma once

// The texts that arflow shows exactly as they stand, whichever layer shows
// them: the window's messages, the refusals of the run parameters, the
// failed sweep and the floating-point faults. Everything else that arflow
// says is a message of the layer that says it.

#include <string_view>

namespace arflow::pinned {

// The window.
inline constexpr std::string_view kFinished = "finished";
inline constexpr std::string_view kSelectInputFile = "select an input file";
inline constexpr std::string_view kCantFindFile = "error in file: can't find";

// The run parameters, in the order they are checked.
inline constexpr std::string_view kSeriesNotANumber = "error in number of time series";
inline constexpr std::string_view kSeriesBelowTwo = "error in number of time series < 2";
inline constexpr std::string_view kOrderNotANumber = "error in AR order";
inline constexpr std::string_view kOrderBelowOne = "error in AR order <1";
inline constexpr std::string_view kSamplesNotANumber = "error in number of time samples";
inline constexpr std::string_view kSamplesBelowZero = "error in number of time samples <0";
inline constexpr std::string_view kFrequenciesNotANumber = "error in number of discrete frequencies";
inline constexpr std::string_view kFrequenciesBelowEight = "error in number of discrete frequencies <8";
// Its line break is a lone CR.
inline constexpr std::string_view kFrequenciesNotAPowerOfTwo =
    "error in number of discrete frequencies, must be power of two:\r"
    "8 or 16 or 32 or 64 or 128 or 256 or ...";

// A lagged covariance that can't be swept: this, then the index.
inline constexpr std::string_view kFailedSweep = "Failed partial inverse sweep# ";

// The floating-point faults.
inline constexpr std::string_view kInvalidOperation = "Invalid floating point operation";
inline constexpr std::string_view kDivisionByZero = "Division by zero";
inline constexpr std::string_view kOverflow = "Floating point overflow";

}  // namespace arflow::pinned
