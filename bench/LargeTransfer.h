// Reads and Writes of 4 KiB, 64 KiB and 1 MiB against a fixed-answer server that answers as
// soon as a request is in (quendal-bench-quick-server), each side in a process of its own: our client against plain
// libcurl POSTing the very request bytes our client sends (captured first) and receiving the same answer. A process of
// its own per side keeps one side's heap (its kept or returned memory, its page faults) out of the other's figure; the
// processes of the two sides alternate.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Runs every transfer figure: repetitions processes of each side per figure, interleaved.
// self is this benchmark's own executable, which runs each side (RunTransferSide).
void TransferFigures(const std::string& self, int repetitions);

// True when options hold "--side=...": this process is one side of one figure. Runs it,
// prints its one result line and returns true; exit code in *rc.
bool RunTransferSide(const std::vector<std::string>& options, int* rc);

// The options that RunTransferSide takes, for --help.
extern const char* const kTransferSideHelp;

}  // namespace bench
