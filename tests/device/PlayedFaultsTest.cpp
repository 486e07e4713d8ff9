/*
 * Checks how faults are drawn at random from configured rates and how a drawn fault is described
 * in the log. Most tests go through Kinds, which draws a series from a new player and keeps only
 * the kinds; those about delays hold a player themselves. The outcomes depend on the seed in the
 * rates, so the statistical checks repeat exactly from run to run.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "PlayedFaults.h"

namespace {

using device::FaultPlayer;
using device::FaultRates;
using device::Played;
using device::PlayedKind;

// Each call builds its own player, so two calls with equal rates both start at the beginning of
// the seeded sequence.
std::vector<PlayedKind> Kinds(const FaultRates& rates, int draws, bool playable = true) {
  FaultPlayer player(rates);
  std::vector<PlayedKind> kinds;
  for (int i = 0; i < draws; ++i) kinds.push_back(player.Draw(playable).kind);
  return kinds;
}

TEST(PlayedFaultsTest, ARateOfOneAlwaysPlaysItsKindAndZeroNever) {
  struct Row {
    FaultRates rates;
    PlayedKind kind;
  };
  const Row rows[] = {{{1, 0, 0}, PlayedKind::kFault},
                      {{0, 1, 0}, PlayedKind::kDrop},
                      {{0, 0, 1}, PlayedKind::kHttpError},
                      {{0, 0, 0}, PlayedKind::kNone}};
  for (const Row& row : rows) {
    for (const PlayedKind kind : Kinds(row.rates, 200)) EXPECT_EQ(kind, row.kind);
  }
}

TEST(PlayedFaultsTest, ARequestThatIsNotPlayableGetsOnlyTheLatency) {
  FaultRates rates{1, 0, 0};
  rates.latency = std::chrono::milliseconds(30);
  FaultPlayer player(rates);
  const Played played = player.Draw(false);
  EXPECT_EQ(played.kind, PlayedKind::kNone);
  EXPECT_EQ(played.delay.count(), 30);
  // The same player with the same rate of 1 now plays its fault, so it was the flag that held it
  // back before.
  EXPECT_EQ(player.Draw(true).kind, PlayedKind::kFault);
}

TEST(PlayedFaultsTest, TheSameSeedPlaysTheSameSequenceAndAnotherSeedAnother) {
  const FaultRates rates{0.3, 0.2, 0.2, {}, {}, 7};
  FaultRates other = rates;
  other.seed = 8;
  EXPECT_EQ(Kinds(rates, 500), Kinds(rates, 500));
  EXPECT_NE(Kinds(rates, 500), Kinds(other, 500));
}

// Seeded, so the counts are the same every run; they show that the three ranges do not
// overlap and together cover the rates' sum.
TEST(PlayedFaultsTest, EachKindIsPlayedAboutAsOftenAsItsRate) {
  std::map<PlayedKind, int> counts;
  // The rates add up to 0.8, which leaves 0.2 of the 10000 draws, about 2000, with nothing played.
  // The margin of 300 is at least six standard deviations for every kind.
  for (const PlayedKind kind : Kinds({0.5, 0.2, 0.1, {}, {}, 1}, 10000)) ++counts[kind];
  EXPECT_NEAR(counts[PlayedKind::kFault], 5000, 300);
  EXPECT_NEAR(counts[PlayedKind::kDrop], 2000, 300);
  EXPECT_NEAR(counts[PlayedKind::kHttpError], 1000, 300);
  EXPECT_NEAR(counts[PlayedKind::kNone], 2000, 300);
}

TEST(PlayedFaultsTest, JitterStaysWithinItsRangeAndVaries) {
  // All three fault rates stay unset here, as only the delay is of interest: latency plus a jitter
  // of 0 to 20 ms, both ends included.
  FaultRates rates;
  rates.latency = std::chrono::milliseconds(100);
  rates.jitter = std::chrono::milliseconds(20);
  FaultPlayer player(rates);
  std::map<long, int> delays;
  for (int i = 0; i < 2000; ++i) {
    const long delay = static_cast<long>(player.Draw(true).delay.count());
    EXPECT_GE(delay, 100);
    EXPECT_LE(delay, 120);
    ++delays[delay];
  }
  EXPECT_EQ(delays.size(), 21u);  // every value from 100 to 120 came up
}

TEST(PlayedFaultsTest, TheLogSaysWhatWasPlayed) {
  EXPECT_EQ(device::Describe(Played{}), "");
  EXPECT_EQ(device::Describe(Played{PlayedKind::kDrop, std::chrono::milliseconds(0)}), "played: drop");
  // The latency comes before the kind, while the rows with a delay of 0 leave it out.
  EXPECT_EQ(device::Describe(Played{PlayedKind::kHttpError, std::chrono::milliseconds(300)}),
            "played: latency 300 ms, HTTP 503");
  EXPECT_EQ(device::Describe(Played{PlayedKind::kFault, std::chrono::milliseconds(0)}), "played: SOAP fault");
}

}  // namespace
