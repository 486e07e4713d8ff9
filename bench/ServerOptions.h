// The command line of the benchmarks' fixed-response servers: where to listen, what to answer
// and the path to print; the threads for the server that runs more than one.
#pragma once

#include <string>

namespace bench {

struct ServerOptions {
  std::string host = "127.0.0.1";
  unsigned short port = 0;
  int threads = 1;
  std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><ok/>";
  std::string path = "/";
};

// --listen HOST:PORT, --body-file PATH, --path PATH, --help, and --threads N (1 to 256) where
// withThreads. about says in the help what the server is for. --help prints the help and
// exits with success; a bad or unknown argument prints why (and the usage where it is not the
// value's fault) to stderr and exits with status 2.
ServerOptions ParseServerOptions(int argc, char** argv, const char* about, bool withThreads);

}  // namespace bench
