#include "StrictOptions.h"

#include <getopt.h>

#include <string_view>

namespace cmdline {
namespace {

// Every long option gets a val of its own, above any letter: getopt_long takes options with
// the same val for one where an abbreviation fits several.
constexpr int kFirstLongCode = 256;

// The option that word spells out in full ("-h", "--name", "--name=..."), or nullptr.
const StrictOption* SpelledOut(std::string_view word, std::span<const StrictOption> options) {
  for (const StrictOption& o : options) {
    if (o.letter != 0 && word.size() == 2 && word[0] == '-' && word[1] == o.letter) return &o;
    if (word.starts_with("--") && word.substr(2, word.find('=') - 2) == o.name) return &o;
  }
  return nullptr;
}

}  // namespace

std::vector<Word> SplitStrictly(int argc, const char* const* argv, std::span<const StrictOption> options) {
  // "-" first: the words that are not options come back in their place, as code 1; ":" then:
  // a missing value comes back as ':'.
  std::string letters = "-:";
  std::vector<option> longOptions;
  for (const StrictOption& o : options) {
    if (o.letter != 0) letters += o.letter;
    const int has = o.takes == Takes::kValue ? required_argument : no_argument;
    longOptions.push_back({o.name, has, nullptr, kFirstLongCode + static_cast<int>(longOptions.size())});
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});
  // getopt_long takes the words as modifiable (it reorders them unless told otherwise): it
  // gets copies.
  std::vector<std::string> copies(argv, argv + argc);
  std::vector<char*> args;
  for (std::string& copy : copies) args.push_back(copy.data());
  args.push_back(nullptr);
  optind = 0;  // glibc starts afresh, so that one process can split several command lines
  opterr = 0;  // the messages are the program's

  std::vector<Word> words;
  while (true) {
    const int at = optind == 0 ? 1 : optind;
    if (at >= argc) break;
    Word word;
    word.kind = WordKind::kUnknown;
    word.text = argv[at];
    // getopt_long also takes "--" as the end of the options, a unique abbreviation of a name
    // (--lis) and short options run together (-hq): each is refused here, by the word itself.
    if (word.text == "--") {
      words.push_back(word);
      break;
    }
    const int code = getopt_long(argc, args.data(), letters.c_str(), longOptions.data(), nullptr);
    if (code == -1) break;
    if (code == 1) {
      word.kind = WordKind::kNotAnOption;
      words.push_back(word);
      continue;
    }
    if (const StrictOption* const spelled = SpelledOut(word.text, options)) {
      word.name = spelled->name;
      word.code = spelled->code;
      // For an option spelled out, '?' can only be a value given to one that takes none.
      word.kind = code == '?' ? WordKind::kUnexpectedValue : code == ':' ? WordKind::kMissingValue : WordKind::kOption;
      // The value is the next word whatever it looks like, so that "--value -5" works.
      if (word.kind == WordKind::kOption && spelled->takes == Takes::kValue) word.value = optarg;
    }
    words.push_back(word);
    if (word.kind != WordKind::kOption) break;
  }
  return words;
}

}  // namespace cmdline
