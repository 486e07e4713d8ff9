/*
 * Checks how a scrape's timeout becomes a limit for one exchange: ExchangeLimitMs divides it by
 * the number of variables on the device that has the most, rounds down and never goes below 1 ms.
 * SharedOut puts that limit into the options it returns, and the second test pins which of the
 * other options change with it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlantScrape.h"
#include "VariableDefinition.h"

namespace exporter {
namespace {

TEST(ExchangeLimitTest, TheDeviceWithTheMostVariablesSharesTheTimeoutOut) {
  std::vector<config::VariableDefinition> definitions(7);
  // Indexes 0 to 3 go to press2 and 4 to 6 to the device with the empty name, so the divisor is 4:
  // 5000 / 4 = 1250, where all seven would give 714.
  for (std::size_t i = 0; i < definitions.size(); ++i) definitions[i].device = i < 4 ? "press2" : "";
  std::vector<const config::VariableDefinition*> all;
  for (const auto& definition : definitions) all.push_back(&definition);
  const std::vector<const config::VariableDefinition*> one = {&definitions[4]};
  struct Case {
    long timeoutMs;
    const std::vector<const config::VariableDefinition*>* variables;
    long limitMs;
  };
  const Case cases[] = {
      {5000, &all, 1250},                // press2's four, not all seven
      {5001, &all, 1250},                // rounded down: four never take more than the timeout
      {5000, &one, 5000}, {3, &all, 1},  // never 0, which would leave the connector's own limit
      {1, &one, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ExchangeLimitMs(c.timeoutMs, *c.variables), c.limitMs) << c.timeoutMs;
}

TEST(ExchangeLimitTest, OnlyTheExchangeLimitIsSharedOutNotReachingTheDevice) {
  std::vector<config::VariableDefinition> definitions(4);
  std::vector<const config::VariableDefinition*> all;
  for (const auto& definition : definitions) all.push_back(&definition);
  plant::LinkOptions options;
  // connectTimeoutMs stays unset at first, so the result shows it filled with the whole 5000.
  options.timeoutMs = 5000;
  options.maxWorkers = 3;
  const plant::LinkOptions shared = SharedOut(options, all);
  EXPECT_EQ(shared.timeoutMs, 1250);
  EXPECT_EQ(shared.connectTimeoutMs, 5000);
  EXPECT_EQ(shared.maxWorkers, 3u);

  options.connectTimeoutMs = 800;  // one set on purpose stays
  EXPECT_EQ(SharedOut(options, all).connectTimeoutMs, 800);

  const plant::LinkOptions unset = SharedOut(plant::LinkOptions{}, all);  // the connector's own limits stay
  EXPECT_FALSE(unset.timeoutMs);
  EXPECT_FALSE(unset.connectTimeoutMs);
}

}  // namespace
}  // namespace exporter
