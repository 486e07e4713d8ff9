/*
 * Gives the benchmarks their common steps: reading the command line, alternating the two sides,
 * reducing samples to a quantile and printing rows. ParseOptions handles the shared options and
 * ends the process on a bad one; what it doesn't know goes into rest, which ParseDeviceAndFigure
 * can then take apart. Interleave fills one sample vector for each side, and the ratio the caller
 * makes from them goes to PrintRow, which judges it against a Goal, or to PrintRowWithoutGoal.
 */
#include "Harness.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

// Takes the samples by value because nth_element reorders them; the caller's vector keeps its
// order.
double Quantile(std::vector<double> samples, double q) {
  if (samples.empty()) return 0;
  // Nearest rank, with no interpolation: for 31 samples and q 0.5, ceil(15.5) is rank 16, index
  // 15, the middle one. For 4 samples it is index 1, the lower of the two middle ones. The clamps
  // below keep q 0 and q 1 inside the vector.
  const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(samples.size())));
  const std::size_t index = std::min(samples.size() - 1, rank == 0 ? 0 : rank - 1);
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index), samples.end());
  return samples[index];
}

// Swaps the order every round, so three rounds run ours-baseline, baseline-ours, ours-baseline.
// Slow drift of the machine and the effect of going second then fall on both sides. Each callback
// appends to the vector it is given.
void Interleave(int rounds, const std::function<void(std::vector<double>&)>& ours,
                const std::function<void(std::vector<double>&)>& baseline, std::vector<double>& ourSamples,
                std::vector<double>& baselineSamples) {
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      ours(ourSamples);
      baseline(baselineSamples);
    } else {
      baseline(baselineSamples);
      ours(ourSamples);
    }
  }
}

std::string Goal::Text() const {
  char text[32];
  std::snprintf(text, sizeof text, "%s %.2f", kind == Kind::kAtMost ? "<=" : ">=", bound);
  return text;
}

// The bound itself meets the goal. A ratio that is not a number, such as 0/0, fails both
// comparisons and so misses.
bool Goal::Met(double ratio) const { return kind == Kind::kAtMost ? ratio <= bound : ratio >= bound; }

std::string Format(double value, const char* unit, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
  return text;
}

void PrintRow(const Row& row) {
  // Judged on the unrounded ratio: 1.0004 prints as 1.000 and still misses a goal of at most 1.00.
  const bool met = row.goal.Met(row.ratio) && row.extraConditionsMet;
  std::printf("%-48s ours %-14s baseline %-14s ratio %.3f  goal %s  %s%s%s\n", row.figure.c_str(), row.ours.c_str(),
              row.baseline.c_str(), row.ratio, row.goal.Text().c_str(), met ? "met" : "MISSED",
              row.note.empty() ? "" : "  ", row.note.c_str());
  // The same row for programs to read. Nothing is escaped, so a figure name or note must not hold
  // a "|", which would shift the fields after it.
  std::printf("row|%s|%s|%s|%.3f|%s|%s|%s\n", row.figure.c_str(), row.ours.c_str(), row.baseline.c_str(), row.ratio,
              row.goal.Text().c_str(), met ? "yes" : "no", row.note.c_str());
  std::fflush(stdout);
}

void PrintRowWithoutGoal(const std::string& figure, const std::string& ours, const std::string& baseline, double ratio,
                         const std::string& note) {
  std::printf("%-48s ours %-14s baseline %-14s ratio %.3f  goal -  %s\n", figure.c_str(), ours.c_str(),
              baseline.c_str(), ratio, note.c_str());
  // The dashes stand in for goal and verdict, which keeps the number of fields equal to
  // PrintRow's.
  std::printf("row|%s|%s|%s|%.3f|-|-|%s\n", figure.c_str(), ours.c_str(), baseline.c_str(), ratio, note.c_str());
  std::fflush(stdout);
}

namespace {

[[noreturn]] void Usage(FILE* to, const char* program, const char* what, int rounds, double seconds, const char* extra,
                        int rc) {
  std::fprintf(to,
               "Usage: %s [--rounds=N] [--seconds=S]%s\n%s\n\n"
               "  --rounds=N    alternating rounds of ours and of the baseline (default %d)\n"
               "  --seconds=S   duration of one timed phase where the benchmark has one (default %.1f)\n"
               "%s  --help        this text\n\n"
               "Prints one line per figure, and the same figure on a line starting with \"row|\".\n",
               program, *extra ? " [options]" : "", what, rounds, seconds, extra);
  std::exit(rc);
}

// Matches only name followed directly by "=": for "--rounds=5", n is 8 and value points at "5",
// while "--rounds" and "--rounds5" are refused. value points into arg, so it lives as long as
// argv.
bool TakeValue(const char* arg, const char* name, const char** value) {
  const std::size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  *value = arg + n + 1;
  return true;
}

}  // namespace

Options ParseOptions(int argc, char** argv, const char* what, int defaultRounds, double defaultSeconds,
                     const char* extra) {
  Options options{defaultRounds, defaultSeconds, {}};
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = nullptr;
    char* end = nullptr;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      Usage(stdout, argv[0], what, defaultRounds, defaultSeconds, extra, 0);
    } else if (TakeValue(arg, "--rounds", &value)) {
      const std::optional<long> rounds = WholeNumber(value, 1, INT_MAX);
      if (!rounds) {
        std::fprintf(stderr, "%s: --rounds wants a positive whole number, not \"%s\"\n", argv[0], value);
        std::exit(2);
      }
      options.rounds = static_cast<int>(*rounds);
    } else if (TakeValue(arg, "--seconds", &value)) {
      options.seconds = std::strtod(value, &end);
      // Text left after the number is refused. An empty value converts to 0 and fails the test,
      // and the negated comparison also turns away NaN.
      if (*end || !(options.seconds > 0) || options.seconds > 600) {
        std::fprintf(stderr, "%s: --seconds wants a number of seconds in (0, 600], not \"%s\"\n", argv[0], value);
        std::exit(2);
      }
    } else if (std::strncmp(arg, "--", 2) == 0 && std::strchr(arg, '=') && *extra) {
      // Passed on unchecked, for the caller to judge. A benchmark without extra help text has no
      // options of its own, so there the same argument ends in the usage text and exit code 2.
      options.rest.emplace_back(arg);
    } else {
      std::fprintf(stderr, "%s: unknown argument \"%s\"\n", argv[0], arg);
      Usage(stderr, argv[0], what, defaultRounds, defaultSeconds, extra, 2);
    }
  }
  return options;
}

// The whole text must be the number, within low and high inclusive. from_chars skips no spaces and
// takes no plus sign, so " 5", "+5" and "5x" all give nullopt, as does a value too large for long.
std::optional<long> WholeNumber(const std::string& text, long low, long high) {
  long number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (text.empty() || error != std::errc() || stop != end || number < low || number > high) return std::nullopt;
  return number;
}

bool ParseDeviceAndFigure(const std::vector<std::string>& rest, const char* bench,
                          const std::vector<std::string>& figures, std::string& devicePath, std::string& figure) {
  for (const std::string& o : rest) {
    if (o.rfind("--device=", 0) == 0) {
      // Both prefixes are 9 characters long. A repeated option overwrites the earlier one, and one
      // not given leaves the caller's default in place.
      devicePath = o.substr(9);
    } else if (o.rfind("--figure=", 0) == 0) {
      figure = o.substr(9);
    } else {
      std::fprintf(stderr, "%s bench: unknown option %s\n", bench, o.c_str());
      return false;
    }
  }
  // "all" is accepted without being in figures, so callers list only the single names.
  if (figure == "all" || std::find(figures.begin(), figures.end(), figure) != figures.end()) return true;
  std::string names;
  for (const std::string& name : figures) names += (names.empty() ? "" : ", ") + name;
  std::fprintf(stderr, "%s bench: no figure \"%s\" (%s)\n", bench, figure.c_str(), names.c_str());
  return false;
}

}  // namespace bench
