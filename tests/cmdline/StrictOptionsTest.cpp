// What the splitter hands back beyond what the two programs' own tests show through their
// messages: the name and code behind a letter, values that look like options or are empty,
// the end of the list at the first refused word, and a fresh start on every call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StrictOptions.h"

namespace {

using cmdline::StrictOption;
using cmdline::Takes;
using cmdline::Word;
using cmdline::WordKind;

constexpr StrictOption kOptions[] = {{"help", Takes::kNoValue, 7, 'h'},
                                     {"quiet", Takes::kNoValue, 8, 'q'},
                                     {"path", Takes::kValue, 9},
                                     {"port", Takes::kValue, 10}};

// One word as the table below spells it: an option as "name#code" or "name#code=value".
std::string Spelled(const Word& word) {
  const std::string option = word.name + "#" + std::to_string(word.code);
  switch (word.kind) {
    case WordKind::kOption:
      return word.code >= 9 ? option + "=" + word.value : option;
    case WordKind::kNotAnOption:
      return "word " + word.text;
    case WordKind::kUnknown:
      return "unknown " + word.text;
    case WordKind::kMissingValue:
      return "no value for " + option + " in " + word.text;
    case WordKind::kUnexpectedValue:
      return "a value for " + option + " in " + word.text;
  }
  return "?";
}

std::string Split(std::vector<const char*> args) {
  args.insert(args.begin(), "program");
  std::string spelled;
  for (const Word& word : cmdline::SplitStrictly(static_cast<int>(args.size()), args.data(), kOptions))
    spelled += (spelled.empty() ? "" : ", ") + Spelled(word);
  return spelled;
}

TEST(StrictOptionsTest, ClassifiesEachWordInItsPlace) {
  const struct {
    std::vector<const char*> args;
    std::string words;
  } cases[] = {
      {{}, ""},
      {{"-h", "-q", "--help"}, "help#7, quiet#8, help#7"},
      {{"x", "--quiet", "-", "y"}, "word x, quiet#8, word -, word y"},
      // A value given as the next word is taken whatever it looks like.
      {{"--path", "--port", "--port", "-", "--path", "--"}, "path#9=--port, port#10=-, path#9=--"},
      {{"--path=", "--port", "", "--path=a=b"}, "path#9=, port#10=, path#9=a=b"},
      // The list ends at the first refused word.
      {{"-q", "--bogus", "-q"}, "quiet#8, unknown --bogus"},
      {{"--", "-q"}, "unknown --"},
      {{"-q", "--port"}, "quiet#8, no value for port#10 in --port"},
      {{"--quiet=", "x"}, "a value for quiet#8 in --quiet="},
      // An abbreviation is unknown before anything else is said of it.
      {{"--po"}, "unknown --po"},
      {{"--qu=1"}, "unknown --qu=1"},
      {{"-q=1"}, "unknown -q=1"},
      {{"--p", "/x"}, "unknown --p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(Split(c.args), c.words);
  }
}

TEST(StrictOptionsTest, EveryCallStartsAfresh) {
  EXPECT_TRUE(cmdline::SplitStrictly(0, nullptr, kOptions).empty());
  // getopt_long stopped inside "-hq" the first time; the second call must not go on there.
  EXPECT_EQ(Split({"-q", "-hq"}), "quiet#8, unknown -hq");
  EXPECT_EQ(Split({"-q", "--path", "/x"}), "quiet#8, path#9=/x");
}

}  // namespace
