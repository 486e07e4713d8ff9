// Writes of 64 KiB and 1 MiB on a kept-alive connection, our client against the gSOAP peer,
// both against quendal-bench-quick-server (it answers the device's Write answer as soon as
// the request is in). Each side runs in a process of its own, this binary started again, so
// that neither side's heap (the memory it keeps or gives back between Writes, its page
// faults) falls on the other; the processes of the two sides alternate.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Prints one row per size: repetitions processes of each side, interleaved. self is this
// benchmark's executable, which runs each side (RunGsoapWriteSide).
void GsoapWriteFigures(const std::string& self, int repetitions);

// True when options hold "--side=...": this process is one side of one Write figure. Runs it,
// prints its one result line and returns true; exit code in *rc.
bool RunGsoapWriteSide(const std::vector<std::string>& options, int* rc);

// The options that RunGsoapWriteSide takes, for --help.
extern const char* const kGsoapWriteSideHelp;

}  // namespace bench
