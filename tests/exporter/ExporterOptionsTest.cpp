/*
 * Runs the exporter's command line parser on lists of words and checks the options that come back,
 * or the message of the UsageError it throws. The tests go from the defaults, through every
 * accepted spelling, to the values on both sides of each limit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExporterOptions.h"

namespace exporter {
namespace {

using ::testing::HasSubstr;

// The program name goes in before argv is built: an insert afterwards could move the strings and
// leave the pointers dangling. They point into words, which lives until the parser has returned
// its result.
ExporterOptions Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "quendal-exporter");
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  return ParseExporterOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(ExporterOptionsTest, DefaultsAreTheDocumentedOnes) {
  const ExporterOptions options = Parse({});
  EXPECT_EQ(options.host, "127.0.0.1");
  EXPECT_EQ(options.port, 9731);
  EXPECT_EQ(options.workers, 16u);
  EXPECT_EQ(options.timeoutMs, 5000);
  EXPECT_FALSE(options.config);
  EXPECT_TRUE(options.devices.empty());
  EXPECT_FALSE(options.help);
}

TEST(ExporterOptionsTest, TakesEachOption) {
  // Mixes the "--name value" and "--name=value" forms. The brackets are dropped from the IPv6
  // host, 0.25 s becomes 250 ms, and "--device=" counts as a given empty name next to press2, not
  // as a missing value.
  const ExporterOptions options = Parse({"--listen", "[::1]:0", "--workers=3", "--timeout", "0.25", "--config",
                                         "plant.toml", "--device", "press2", "--device=", "--quiet", "--insecure"});
  EXPECT_EQ(options.host, "::1");
  EXPECT_EQ(options.port, 0);
  EXPECT_EQ(options.workers, 3u);
  EXPECT_EQ(options.timeoutMs, 250);
  EXPECT_EQ(options.config, "plant.toml");
  EXPECT_EQ(options.devices, (std::vector<std::string>{"press2", ""}));
  EXPECT_TRUE(options.quiet);
  EXPECT_TRUE(options.insecure);
  EXPECT_TRUE(Parse({"-h"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);
}

TEST(ExporterOptionsTest, EachLimitHoldsAtItsValueAndNotPastIt) {
  EXPECT_EQ(Parse({"--listen", "0.0.0.0:65535"}).port, 65535);
  EXPECT_EQ(Parse({"--workers", "1"}).workers, 1u);
  EXPECT_EQ(Parse({"--workers", "1024"}).workers, 1024u);
  EXPECT_EQ(Parse({"--timeout", "0.001"}).timeoutMs, 1);
  EXPECT_EQ(Parse({"--timeout", "3600"}).timeoutMs, 3600000);
  // Each message is matched as a part of the whole text, so some rows hold only its start. 0.0004
  // s is 0.4 ms, below the smallest timeout of 1 ms.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--listen", "127.0.0.1:65536"}, "--listen: '65536' is not a whole number from 0 to 65535"},
      {{"--workers", "0"}, "--workers: '0' is not a whole number from 1 to 1024"},
      {{"--workers", "1025"}, "--workers: '1025'"},
      {{"--timeout", "0.0004"}, "--timeout: '0.0004' is not a number of seconds from 0.001 to 3600"},
      {{"--timeout", "3600.001"}, "--timeout: '3600.001'"},
      {{"--timeout", "-1"}, "--timeout: '-1'"},
      {{"--timeout", "nan"}, "--timeout: 'nan'"},
      {{"--timeout", "5s"}, "--timeout: '5s'"},
      {{"--listen", "9731"}, "--listen: '9731' is not HOST:PORT"},
      {{"--listen", ":9731"}, "is not HOST:PORT"},
      {{"--listen", "::1:9731"}, "an IPv6 host in brackets"},
      {{"--listen", "localhost:"}, "--listen: '' is not a whole number"},
      {{"--config", ""}, "--config: needs a file"},
      {{"--timeout"}, "--timeout: needs a value"},
      {{"--quiet=yes"}, "--quiet: takes no value"},
      {{"--work", "2"}, "unknown option '--work'"},
      {{"metrics"}, "unexpected argument 'metrics'"},
  };
  for (const auto& [words, message] : refused) {
    try {
      Parse(words);
      // Reached only when Parse did not throw, so a wrongly accepted value fails its row without
      // ending the loop.
      ADD_FAILURE() << words.front() << " was taken";
    } catch (const UsageError& e) {
      EXPECT_THAT(e.what(), HasSubstr(message)) << words.front();
    }
  }
}

}  // namespace
}  // namespace exporter
