// What quendal-trend starts with: the settings resolved as the other programs resolve them, the
// variables found by name, the window's setup and the reader of the rounds. Every failure here
// is one line, which the program shows in a message box before it exits.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LinkOptions.h"
#include "RoundReader.h"
#include "Settings.h"
#include "TrendOptions.h"
#include "TrendWindow.h"

namespace trend {

class StartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TrendRun {
  config::Settings settings;
  TrendSetup setup;  // its variables point into settings
  plant::LinkOptions links;
};

// Throws StartError: a settings problem (with its file, line and column), an unknown device,
// a name that is no variable (with the closest one defined).
std::unique_ptr<TrendRun> PrepareRun(const TrendOptions& options);

// The exit code of a start that failed.
inline constexpr int kExitStartFailed = 2;

// Says why the start failed, on stderr and in a message box (the application must exist), and
// returns kExitStartFailed.
int ReportStartError(const std::string& line);

// Makes the reader of the run's variables; the run must outlive it.
RoundReaderFactory ReaderFor(const TrendRun& run);

}  // namespace trend
