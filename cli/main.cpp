// quendal-cli: reads and writes one place of device memory through the device service,
// for scripts and for looking at a service by hand.
#include <iostream>

#include "CliOptions.h"
#include "ExitCodes.h"
#include "MaskedUrl.h"
#include "Printable.h"
#include "QuendalSettings.h"
#include "StandardDescriptors.h"
#include "SyncClient.h"
#include "TransferCommand.h"
#include "WatchCommand.h"

namespace cli {
namespace {

void PrintUsage(std::ostream& out) {
  out << "Usage: quendal-cli read  --type TYPE [--format text|jsonl] [OPTIONS]\n"
         "       quendal-cli write --type TYPE --value VALUE [OPTIONS]\n"
         "       quendal-cli watch --type TYPE [--interval SECONDS] [--count N] [--changes]\n"
         "                         [--format text|csv|jsonl] [OPTIONS]\n"
         "       quendal-cli config [--endpoint URL] [--net-id ID] [--ca-file FILE]\n"
         "       quendal-cli help | --help | -h\n"
         "       quendal-cli --version\n"
         "\n"
         "Reads or writes one variable in the memory of a device through its SOAP service.\n"
         "A read prints the value alone on one line; a write prints nothing. config prints\n"
         "the settings in force, one line each, and where each came from.\n"
         "\n"
         "watch reads the variable again and again over one connection, one line a sample:\n"
         "the local time (ISO-8601, milliseconds), the value as read prints it and the\n"
         "exchange's latency. A failed sample shows its status (in text on stderr) and the\n"
         "watch goes on, waiting longer (up to 2 s) while the device cannot be reached. It ends\n"
         "after --count samples or at Ctrl-C with a summary on stderr: samples, changes,\n"
         "failures, missed slots, latency and how late each sample started after its slot.\n"
         "\n"
         "Options:\n"
         "  --type TYPE        bool, int, string or bytes (required)\n"
         "                       bool    the character 1 or 0; VALUE true, false, 1 or 0; printed true or false\n"
         "                       int     unsigned 16-bit, low byte first; VALUE 0 to 65535; printed in decimal\n"
         "                       string  text padded with zero bytes, Windows-1252 on the device;\n"
         "                               VALUE and output in UTF-8; a read prints the text up to its\n"
         "                               first zero byte, and what arrived when the service delivers\n"
         "                               fewer bytes than --length\n"
         "                       bytes   raw bytes; VALUE hex such as 0502, \"05 02\" or 05:02;\n"
         "                               printed as lowercase hex without separators; a read that\n"
         "                               gets fewer bytes than --length fails (exit status 1,\n"
         "                               \"delivered N of M bytes\" on stderr)\n"
         "  --value VALUE      the value to write (write only)\n"
         "  --endpoint URL     the service's endpoint (default "
      << kQuendalEndpointUrl
      << ")\n"
         "  --net-id ID        the device identifier (default "
      << kQuendalNetId
      << ")\n"
         "  --ca-file FILE     a PEM file (a CA or the device's certificate) trusted for https\n"
         "                     besides the system's store (default none)\n"
         "  --port N           the port on the device (default 801)\n"
         "  --group N          the index group (default 16416)\n"
         "  --offset N         the index offset (default 0)\n"
         "  --length N         the size of the variable in bytes: bool 1 (or more), int 2, string 81;\n"
         "                     required to read bytes; for a bytes write, the number of bytes given\n"
         "  --timeout SECONDS  limit for reaching the service and for each exchange (default 30 s,\n"
         "                     reaching it 5 s); decimals allowed, such as 0.5\n"
         "  --insecure         do not check the https server's certificate or host name (says so\n"
         "                     on stderr at every run)\n"
         "  --format FORMAT    text (default); jsonl: one JSON object a line (read: address, type,\n"
         "                     and value or status and reason; watch: time, latency_ms, and\n"
         "                     value or status and reason); csv (watch only): a header line, then\n"
         "                     time,value,latency_ms,status,reason\n"
         "  --interval SECONDS time from one sample's slot to the next (watch; default 1, at\n"
         "                     least 0.01). A slow answer does not shift the schedule; slots\n"
         "                     that pass during it are missed and counted\n"
         "  --count N          stop after N samples (watch; default: until Ctrl-C)\n"
         "  --changes          print only samples whose value differs from the last printed\n"
         "                     one (watch); failures are always printed\n"
         "  --verbose          write every exchange to stderr as it went over the wire: request\n"
         "                     and answer, status line, headers and body, and the time it took\n"
         "  -h, --help         show this help\n"
         "  --version          show the version\n"
         "\n"
         "Numbers are unsigned 32-bit, decimal or 0x hex. Options also take the form --name=VALUE.\n"
         "\n"
         "--endpoint, --net-id and --ca-file come, first found first, from the command line, the\n"
         "environment (QUENDAL_ENDPOINT_URL, QUENDAL_NET_ID, QUENDAL_CA_FILE; QUENDAL_NAMESPACE_BASE\n"
         "sets the namespace base), the settings file $XDG_CONFIG_HOME/quendal/quendal.conf\n"
         "(~/.config/quendal/quendal.conf; keys endpoint, net-id, namespace-base, ca-file), then\n"
         "the defaults above.\n"
         "\n"
         "Exit status: 0 success (for watch: every sample), 1 the connection or the transfer failed (the status is "
         "shown\n"
         "on stderr, such as E_SERVICE_FAULT (0x80006001), followed by libcurl's message or the\n"
         "service's faultstring when there is one), 2 a wrong command line or setting.\n"
         "\n"
         "Examples:\n"
         "  quendal-cli write --type string --offset 3 --value 'Grüße'\n"
         "  quendal-cli read --type string --offset 3\n"
         "  quendal-cli read --type bytes --offset 0 --length 84\n"
         "  quendal-cli watch --type int --offset 1 --interval 0.5 --changes\n"
         "  quendal-cli config\n";
}

// One line a setting: its key, its value and where it came from.
void PrintSettings(const config::RunSettings& settings, std::ostream& out) {
  const auto line = [&](const char* key, const std::string& value, const std::string& source) {
    out << key << " = " << (value.empty() ? "(none)" : text::Printable(value)) << " (" << text::Printable(source)
        << ")\n";
  };
  line("endpoint", text::MaskedUrl(settings.endpoint), settings.endpointSource);
  line("net-id", settings.netId, settings.netIdSource);
  line("namespace-base", text::MaskedUrl(settings.namespaceBase), settings.namespaceBaseSource);
  line("ca-file", settings.caFile, settings.caFileSource);
}

}  // namespace
}  // namespace cli

int main(int argc, char** argv) {
  if (!cmdline::OpenStandardDescriptors()) return cli::kExitFailed;
  cli::CliOptions options;
  try {
    options = cli::ParseCommandLine(argc, argv);
  } catch (const cli::UsageError& e) {
    std::cerr << "quendal-cli: " << e.what() << "\nTry 'quendal-cli --help' for more information.\n";
    return cli::kExitUsage;
  }
  config::RunSettings settings;
  if (options.command != cli::CliCommand::kHelp && options.command != cli::CliCommand::kVersion) {
    try {
      settings = cli::ResolveSettings(options);
      client::CSyncClient::SetNamespaceBase(settings.namespaceBase.c_str());
    } catch (const config::SettingsError& e) {
      std::cerr << "quendal-cli: " << e.what() << "\n";
      return cli::kExitUsage;
    }
  }
  int rc = cli::kExitOk;
  switch (options.command) {
    case cli::CliCommand::kHelp:
      cli::PrintUsage(std::cout);
      break;
    case cli::CliCommand::kVersion:
      std::cout << "quendal-cli " << kQuendalVersion << "\n";
      break;
    case cli::CliCommand::kConfig:
      cli::PrintSettings(settings, std::cout);
      break;
    case cli::CliCommand::kRead:
    case cli::CliCommand::kWrite:
      rc = cli::RunTransfer(options, std::cout, std::cerr);
      break;
    case cli::CliCommand::kWatch:
      rc = cli::RunWatch(options, std::cout, std::cerr);
      break;
  }
  // A value that did not reach its reader (a full disk, a closed pipe) is a failure too.
  if (!std::cout.flush()) {
    std::cerr << "quendal-cli: cannot write the output\n";
    return cli::kExitFailed;
  }
  return rc;
}
