/*
 * Turns the command line into a ServerOptions in one pass, starting from the struct's defaults and
 * overwriting a field for each option met, so the last of a repeated option wins. The value lambda
 * takes the argument after an option and moves the loop index past it. Bad input ends the process
 * from inside the parser, so a caller that gets a result back has nothing left to check for
 * errors.
 */
#include "ServerOptions.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "Harness.h"

namespace bench {
namespace {

// Never returns, which is why the callers need no return or else after it. The two withThreads
// choices keep --threads out of both the synopsis and the list for a server that does not take it.
[[noreturn]] void Usage(FILE* to, const char* program, const char* about, bool withThreads, int rc) {
  std::fprintf(to,
               "Usage: %s [--listen HOST:PORT]%s [--body-file PATH] [--path PATH]\n"
               "%s\n\n"
               "  --listen HOST:PORT  address to listen on (default 127.0.0.1:0, a port the system assigns)\n"
               "%s"
               "  --body-file PATH    the response body to send to every request (default a small XML)\n"
               "  --path PATH         the path printed in the \"listening on\" line (default /)\n"
               "  --help              this text\n\n"
               "Prints \"listening on http://HOST:PORT/PATH\" when ready; stops on SIGINT or SIGTERM.\n",
               program, withThreads ? " [--threads N]" : "", about,
               withThreads ? "  --threads N         threads, one io_context each (default 1)\n" : "");
  std::exit(rc);
}

}  // namespace

ServerOptions ParseServerOptions(int argc, char** argv, const char* about, bool withThreads) {
  ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: %s needs a value\n", argv[0], arg.c_str());
        Usage(stderr, argv[0], about, withThreads, 2);
      }
      // Advances the loop's own i, so the value is not read again as an option; a value that
      // begins with dashes is taken as it stands.
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      Usage(stdout, argv[0], about, withThreads, 0);
    } else if (arg == "--listen") {
      const std::string v = value();
      // The last colon splits host from port, so "[::1]:8080" gives the host "[::1]" and port
      // 8080.
      const std::size_t colon = v.rfind(':');
      if (colon == std::string::npos) Usage(stderr, argv[0], about, withThreads, 2);
      const std::optional<long> port = WholeNumber(v.substr(colon + 1), 0, 65535);
      if (!port) {
        std::fprintf(stderr, "%s: --listen wants a port from 0 to 65535 after the last colon\n", argv[0]);
        std::exit(2);
      }
      options.host = v.substr(0, colon);
      options.port = static_cast<unsigned short>(*port);
    } else if (withThreads && arg == "--threads") {
      const std::optional<long> threads = WholeNumber(value(), 1, 256);
      if (!threads) {
        std::fprintf(stderr, "%s: --threads wants 1 to 256\n", argv[0]);
        std::exit(2);
      }
      options.threads = static_cast<int>(*threads);
    } else if (arg == "--body-file") {
      const std::string path = value();
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
        std::exit(2);
      }
      std::ostringstream text;
      // Binary mode and a whole-stream copy keep the file's bytes unchanged, line ends included.
      text << in.rdbuf();
      options.body = text.str();
    } else if (arg == "--path") {
      options.path = value();
    } else {
      std::fprintf(stderr, "%s: unknown argument \"%s\"\n", argv[0], arg.c_str());
      Usage(stderr, argv[0], about, withThreads, 2);
    }
  }
  return options;
}

}  // namespace bench
