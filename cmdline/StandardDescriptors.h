// The descriptors 0, 1 and 2 as a program may rely on them. A program started with one of them
// closed would hand that number to the next file or socket it opens (libcurl's socket pair,
// say), and what it prints would go there, unseen and reported as written.
#pragma once

namespace cmdline {

// Opens each of the descriptors 0, 1 and 2 that is closed on /dev/null, in the mode its use is
// not: stdin write-only, stdout and stderr read-only, so that a read or a write there fails as it
// would on the closed descriptor, and the program's checks of its output see it. Returns false
// when one of them could not be opened; the program should then end. Call it first thing in
// main, before anything opens a file; async-signal-safe calls only.
bool OpenStandardDescriptors() noexcept;

}  // namespace cmdline
