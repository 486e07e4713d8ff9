// The command line of quendal-trend: names, schedule, history and its bound, settings options.
#include <gtest/gtest.h>

#include "TrendOptions.h"

namespace {

// The program's name goes in front because ParseTrendOptions takes a whole command line, whose
// first entry is not an option. The list is taken by value, so prepending leaves the caller's
// table of cases as it was.
trend::TrendOptions Parse(QStringList arguments) {
  arguments.prepend("quendal-trend");
  return trend::ParseTrendOptions(arguments);
}

TEST(TrendOptionsTest, NamesWithTheDefaultsOfTheWatch) {
  const trend::TrendOptions options = Parse({"Boolean", "Press.Force", "Integer"});
  EXPECT_EQ(options.names, (std::vector<std::string>{"Boolean", "Press.Force", "Integer"}));
  EXPECT_EQ(options.interval, std::chrono::milliseconds(1000));
  EXPECT_EQ(options.historySamples, 3600u);  // an hour at one a second
  // One check covers five optional values: an option that was not given stays unset instead of
  // holding a default.
  EXPECT_FALSE(options.endpoint || options.netId || options.caFile || options.configFile || options.device);
  EXPECT_FALSE(options.insecure);
}

TEST(TrendOptionsTest, TheHistoryIsAnHourAtTheIntervalUnlessGiven) {
  // The samples are the history's seconds over the interval's, with 3600 s when no history is
  // given: 3600 / 0.1 is 36,000. Half a second at one sample a second is half a sample and becomes
  // 1. 100,000 / 0.01 is 10,000,000, exactly the limit, and is still accepted.
  const struct {
    QStringList arguments;
    long long intervalMs;
    std::size_t samples;
  } cases[] = {
      {{"--interval", "0.1", "Integer"}, 100, 36'000},
      {{"--interval=0.01", "Integer"}, 10, 360'000},
      {{"--interval", "2.5", "--history", "10", "Integer"}, 2500, 4},  // a part of a sample is one more
      {{"--history", "0.5", "Integer"}, 1000, 1},
      {{"--interval", "0.01", "--history", "100000", "Integer"}, 10, trend::kMostHistorySamples},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const trend::TrendOptions options = Parse(c.arguments);
    EXPECT_EQ(options.interval.count(), c.intervalMs);
    EXPECT_EQ(options.historySamples, c.samples);
  }
}

TEST(TrendOptionsTest, SettingsOptionsAsTheOtherProgramsTakeThem) {
  const trend::TrendOptions options =
      Parse({"--config", "/etc/plant.toml", "--device", "press2", "--endpoint", "http://10.0.0.2:8801/x", "--net-id",
             "10.0.0.2.1.1", "--ca-file", "ca.pem", "--timeout-ms", "1500", "--insecure", "Press.Force"});
  EXPECT_EQ(options.configFile, "/etc/plant.toml");
  EXPECT_EQ(options.device, "press2");
  EXPECT_EQ(options.endpoint, "http://10.0.0.2:8801/x");
  EXPECT_EQ(options.netId, "10.0.0.2.1.1");
  EXPECT_EQ(options.caFile, "ca.pem");
  EXPECT_EQ(options.timeoutMs, 1500);
  EXPECT_TRUE(options.insecure);
}

// Neither option throws for want of names, although an empty command line is refused in
// RefusesWhatCannotRun.
TEST(TrendOptionsTest, HelpAndVersionNeedNoNames) {
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"-h"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);
  EXPECT_TRUE(trend::TrendHelp().contains("--history"));
}

TEST(TrendOptionsTest, RefusesWhatCannotRun) {
  // Each text is a part of the message, not the whole. 0.009 is above 0 but under the least
  // interval, so it is refused in other words than 0 is. A NaN compares false with everything, so
  // a test for "0 or less" alone would let it by. 100000.01 s at 0.01 s makes 10,000,001 samples,
  // one past the limit.
  const struct {
    QStringList arguments;
    const char* says;
  } cases[] = {
      {{}, "give the names of the variables"},
      {{"--interval", "0.009", "Integer"}, "--interval: at least 0.01 seconds"},
      {{"--interval", "0", "Integer"}, "--interval: not a number of seconds above 0"},
      {{"--interval", "fast", "Integer"}, "--interval: not a number of seconds above 0: \"fast\""},
      {{"--interval", "nan", "Integer"}, "--interval: not a number"},
      {{"--history", "-1", "Integer"}, "--history: not a number of seconds above 0"},
      {{"--interval", "0.01", "--history", "100000.01", "Integer"}, "at most 10000000 are kept"},
      {{"--timeout-ms", "0", "Integer"}, "--timeout-ms: not a number of milliseconds above 0"},
      {{"--colour", "Integer"}, "Unknown option 'colour'"},
      {{"--endpoint"}, "Missing value after '--endpoint'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    try {
      Parse(c.arguments);
      // Reached when Parse returns normally. The handler takes UsageError alone, so an exception
      // of another type fails the test too.
      ADD_FAILURE() << "accepted";
    } catch (const trend::UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
