/*
 * Tests WithChannelNames, which puts a channel's name in brackets after "series N" in a message,
 * and RethrowWithChannelNames, which does the same to the exception being handled. A series gets a
 * name only when its channel exists and has a name other than its number. Text that only contains
 * "series", and a series already named, stay as they are.
 */
#include "analysis/pipeline/series_names.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/exact/mvar_fit.h"

namespace arflow {
namespace {

TEST(SeriesNames, EachSeriesANameIsKnownForGetsIt) {
  const std::vector<std::string> channels = {"Fz", "", "3", "sine 50 Hz"};
  struct Case {
    const char* message;
    const char* named;
  };
  const Case cases[] = {
      {"series 4 is constant", "series 4 (sine 50 Hz) is constant"},
      {"the noise covariance of series 1 and series 4 is +Inf", "the noise covariance of series 1 (Fz) and series 4 "
                                                                "(sine 50 Hz) is +Inf"},
      // No name, a name that is the number, no such channel: the number alone.
      {"series 2 at lag 1 is a linear combination of the other series", "series 2 at lag 1 is a linear combination "
                                                                         "of the other series"},
      {"series 3 is constant", "series 3 is constant"},
      {"series 5 is constant", "series 5 is constant"},
      // Not a series number, or named already.
      {"--series 1, and 4 series at AR order 2; subseries 1", "--series 1, and 4 series at AR order 2; subseries 1"},
      {"series 1 (Fz) is constant", "series 1 (Fz) is constant"},
      {"series 10", "series 10"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithChannelNames(c.message, channels), c.named) << c.message;
  // With no channel list, nothing is named.
  EXPECT_EQ(WithChannelNames("series 4 is constant", {}), "series 4 is constant");
}

TEST(SeriesNames, AFailedSweepKeepsItsKindAndIndexWithTheNames) {
  try {
    try {
      throw SweepFailure(7, true, "series 2 is constant");
    } catch (...) {
      // Called inside a catch block, it rethrows the exception being handled. The SweepFailure
      // keeps its index 7 and flag; only its message is named.
      RethrowWithChannelNames({"Fz", "Cz"});
    }
  } catch (const SweepFailure& failure) {
    // ExplanationFirst gives the named message, then the sweep's kind and index in brackets.
    EXPECT_EQ(failure.ExplanationFirst(), "series 2 (Cz) is constant (Failed partial inverse sweep# 7)");
  }
  // An exception of another type is rethrown with that type; the test checks only the type.
  EXPECT_THROW(
      {
        try {
          throw std::invalid_argument("can't be inverted (series 1 at lag 2)");
        } catch (...) {
          RethrowWithChannelNames({"Fz"});
        }
      },
      std::invalid_argument);
}

}  // namespace
}  // namespace arflow
