// A command line split into its words, stricter than getopt_long alone: an option counts only
// spelled out in full and one a word ("--name", "--name=value", "--name value", or its letter
// alone, "-h"), and "--" does not end the options, so that no word means something a
// program's help does not say. The splitter only classifies; every message is the program's.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace cmdline {

enum class Takes { kNoValue, kValue };

// One option a program takes.
struct StrictOption {
  const char* name;  // the long name, without "--"
  Takes takes;
  int code;         // handed back with the option; the program's own
  char letter = 0;  // the short form ("-h" for 'h'), or none
};

enum class WordKind {
  kOption,           // one of the options, with its value if it takes one
  kNotAnOption,      // a word that does not start with '-', or "-" alone
  kUnknown,          // anything else that starts with '-': "--", "--lis", "-hq", "-h=1", "--bogus"
  kMissingValue,     // an option that takes a value, as the last word
  kUnexpectedValue,  // "--name=value" for an option that takes none
};

struct Word {
  WordKind kind;
  std::string text;   // the word as given; a value given as the next word is not in it
  std::string name;   // the option's long name, for the three kinds that name an option
  int code = 0;       // the option's code, likewise
  std::string value;  // the option's value, for kOption with an option that takes one
};

// The words of argv[1] to argv[argc - 1] in their order. The list ends with the first word of
// the kinds kUnknown, kMissingValue or kUnexpectedValue, where there is one. argv may be null
// when argc is 0. Not reentrant: getopt_long keeps its state in globals.
std::vector<Word> SplitStrictly(int argc, const char* const* argv, std::span<const StrictOption> options);

}  // namespace cmdline
