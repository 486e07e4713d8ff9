// quendal-cli: reads and writes the named variables of devices, or one raw place of device
// memory, through the device service, for scripts and for looking at a service by hand.
#include <algorithm>
#include <iostream>
#include <string>

#include "CliOptions.h"
#include "ExitCodes.h"
#include "QuendalSettings.h"
#include "SelectedVariables.h"
#include "Settings.h"
#include "SettingsCommands.h"
#include "SharedNamespaceBase.h"
#include "StandardDescriptors.h"
#include "TransferCommand.h"
#include "VariableType.h"
#include "WatchCommand.h"

namespace cli {
namespace {

// Takes the rows from variables::Types(), so the help needs no second list of types that could
// fall behind the table.
void PrintTypes(std::ostream& out) {
  for (const variables::TypeInfo& type : variables::Types()) {
    std::string name(type.name);
    // Pads to 8 characters, or to one more than the name when that is longer, so a space parts the
    // name from its help in either case: bool gets 4 spaces, a name of 8 letters grows to 9. The
    // size never shrinks, so no name is cut.
    name.resize(std::max<std::size_t>(name.size() + 1, 8), ' ');
    out << "                       " << name << type.help << "\n";
  }
}

// The help is asked for and so goes to the stream main passes, std::cout, while a wrong command
// line gets only the short hint of UsageFailure. The type table and the defaults of --endpoint and
// --net-id are filled in from the code. The other defaults and limits are typed into the text and
// have to be changed by hand with the code they describe, such as the wait of up to 2 s in a
// watch, which is kBackOffLast of WatchSchedule.
void PrintUsage(std::ostream& out) {
  out << "Usage: quendal-cli read  NAME... [--format text|csv|jsonl] [OPTIONS]\n"
         "       quendal-cli read  --type TYPE --offset N [--format text|csv|jsonl] [OPTIONS]\n"
         "       quendal-cli write NAME=VALUE... [--format text|csv|jsonl] [OPTIONS]\n"
         "       quendal-cli write --type TYPE --offset N --value VALUE [OPTIONS]\n"
         "       quendal-cli watch NAME... | --type TYPE --offset N [--interval SECONDS] [--count N]\n"
         "                         [--changes] [--format text|csv|jsonl] [OPTIONS]\n"
         "       quendal-cli list [--format text|jsonl] [--config FILE] [--device NAME]\n"
         "       quendal-cli config [--format text|csv|jsonl] [--endpoint URL] [--net-id ID] [--ca-file FILE]\n"
         "       quendal-cli help | --help | -h\n"
         "       quendal-cli --version\n"
         "\n"
         "Reads or writes variables in the memory of devices through their SOAP service, by the\n"
         "names the settings file gives them (the built-in Boolean, Integer and String are the\n"
         "dialog's), or one raw address given by --type and --offset. A read of one variable prints\n"
         "its value alone on one line; of several, NAME=VALUE lines in the order given. The\n"
         "variables of one device go over one kept-alive connection, several devices are read at\n"
         "once. A variable that fails does not stop the others: it is shown on stderr with its\n"
         "status. A write checks every value before it sends any, and prints nothing. list prints\n"
         "the devices and variables defined and where; config prints the selected device's\n"
         "settings, one line each, and where each came from, each bad one marked with its error\n"
         "(and then exits 2).\n"
         "\n"
         "watch reads the variables again and again over one connection per device, one line a\n"
         "sample: the local time (ISO-8601, milliseconds), the values (NAME=VALUE; for a raw\n"
         "address the value alone) and the sample's latency. A failed variable shows its status\n"
         "(in text on stderr) and the watch goes on, waiting longer (up to 2 s) while the devices\n"
         "cannot be reached, from its first sample on: it may be started before the device. It\n"
         "ends after --count samples or at Ctrl-C with a summary on stderr: samples, changes,\n"
         "failures, missed slots, the latency of the samples that succeeded and how late each\n"
         "sample started after its slot.\n"
         "\n"
         "Options:\n"
         "  --config FILE      the settings file to read (also QUENDAL_CONFIG)\n"
         "  --device NAME      the device of a raw address and of the built-in variables, and the\n"
         "                     one config shows (also QUENDAL_DEVICE; default the file's top level)\n"
         "  --type TYPE        the type of a raw address (required with --offset):\n";
  // Has to stand exactly here: the text before it ends with the --type line, and the text after it
  // goes on with the VALUE forms of those same types.
  PrintTypes(out);
  // The literal is broken off twice below to stream in kQuendalEndpointUrl and kQuendalNetId; the
  // piece after each begins with the closing parenthesis of its "(default".
  out << "                     bool: VALUE true, false, 1 or 0; int: VALUE 0 to 65535; string: VALUE\n"
         "                     and output in UTF-8, a read prints the text up to its first zero\n"
         "                     byte; bytes: VALUE hex such as 0502, \"05 02\" or 05:02, printed as\n"
         "                     lowercase hex, and a read that gets fewer bytes than --length fails\n"
         "                     (exit status 1, \"delivered N of M bytes\" on stderr)\n"
         "  --offset N         the index offset of a raw address (no default)\n"
         "  --value VALUE      the value to write at a raw address (write only)\n"
         "  --endpoint URL     the service's endpoint (default "
      << kQuendalEndpointUrl
      << ")\n"
         "  --net-id ID        the device identifier (default "
      << kQuendalNetId
      << ")\n"
         "  --ca-file FILE     a PEM file (a CA or the device's certificate) trusted for https\n"
         "                     besides the system's store (default none)\n"
         "  --port N           the port of a raw address (default 801)\n"
         "  --group N          the index group of a raw address (default 16416)\n"
         "  --length N         the size of a raw address in bytes: bool 1 (or more), string 81, the\n"
         "                     fixed types their own; required to read bytes; for a bytes write,\n"
         "                     the number of bytes given\n"
         "  --timeout SECONDS  limit for reaching the service and for each exchange (default 30 s,\n"
         "                     reaching it 5 s); decimals allowed, such as 0.5\n"
         "  --retry N          try a failed exchange again up to N times (read, write, watch;\n"
         "                     default 0, at most 100), waiting 100 ms, doubling up to 2 s, and\n"
         "                     saying so on stderr: a connection that could not be made, HTTP\n"
         "                     503, a dropped connection or a timeout; never a SOAP fault or a\n"
         "                     refused value. A write only when the connection could not be made\n"
         "  --retry-writes     with --retry, a write after 503, a drop or a timeout too (it may\n"
         "                     have been carried out already)\n"
         "  --insecure         do not check the https server's certificate or host name (says so\n"
         "                     on stderr at every run)\n"
         "  --format FORMAT    text (default); jsonl: one JSON object a line (read and write: name,\n"
         "                     address, type, and value or status and reason; watch: time,\n"
         "                     latency_ms, and a values object, with a failures object when any\n"
         "                     failed; a raw address's value or status and reason); csv: a header,\n"
         "                     then read and write name,value,status,reason, watch time, a column\n"
         "                     a variable, latency_ms,status,reason\n"
         "  --interval SECONDS time from one sample's slot to the next (watch; default 1, at\n"
         "                     least 0.01). A slow answer does not shift the schedule; slots\n"
         "                     that pass during it are missed and counted\n"
         "  --count N          stop after N samples (watch; default: until Ctrl-C)\n"
         "  --changes          print only samples whose values differ from the last printed\n"
         "                     ones (watch); failures are always printed\n"
         "  --verbose          write every exchange to stderr as it went over the wire: request\n"
         "                     and answer, status line, headers and body, and the time it took\n"
         "  -h, --help         show this help\n"
         "  --version          show the version\n"
         "\n"
         "Numbers are unsigned 32-bit, decimal or 0x hex. Options also take the form --name=VALUE.\n"
         "\n"
         "--endpoint, --net-id and --ca-file come, first found first, from the command line, the\n"
         "environment (QUENDAL_ENDPOINT_URL, QUENDAL_NET_ID, QUENDAL_CA_FILE; QUENDAL_NAMESPACE_BASE\n"
         "sets the namespace base), the settings file $XDG_CONFIG_HOME/quendal/quendal.toml\n"
         "(~/.config/quendal/quendal.toml), then the defaults above; they apply to the selected\n"
         "device. A leftover quendal.conf there is no longer read (a warning names the new file).\n"
         "All devices of one run must have the same namespace-base. A settings file:\n"
         "\n"
         "  endpoint = \"http://192.168.10.5:8801/VelmarWebService/VelmarWebService.dll\"\n"
         "  net-id = \"192.168.10.5.1.1\"\n"
         "\n"
         "  [devices.press2]\n"
         "  endpoint = \"https://press2.plant.example/VelmarWebService/VelmarWebService.dll\"\n"
         "  net-id = \"192.168.10.6.1.1\"\n"
         "  ca-file = \"plant-ca.pem\"\n"
         "\n"
         "  [variables]\n"
         "  \"Line.Speed\" = { offset = 100, type = \"u16\" }\n"
         "  \"Line.Running\" = { offset = 102, type = \"bool8\" }\n"
         "  \"Press.Force\" = { device = \"press2\", offset = 200, type = \"f32\" }\n"
         "  \"Press.Recipe\" = { device = \"press2\", offset = 204, type = \"string\", length = 20 }\n"
         "\n"
         "Exit status: 0 success (for watch: every sample), 1 the connection or a transfer failed\n"
         "(the status is shown on stderr, such as E_SERVICE_FAULT (0x80006001), followed by\n"
         "libcurl's message or the service's faultstring when there is one), 2 a wrong command\n"
         "line, setting, name or value.\n"
         "\n"
         "Examples:\n"
         "  quendal-cli read Boolean Integer String\n"
         "  quendal-cli read Line.Speed Press.Force --format jsonl --retry 3\n"
         "  quendal-cli write Line.Speed=1200 Press.Recipe='Grüße'\n"
         "  quendal-cli watch Line.Speed Press.Force --interval 0.5 --format csv\n"
         "  quendal-cli read --type string --offset 3\n"
         "  quendal-cli read --type bytes --offset 0 --length 84\n"
         "  quendal-cli watch --type int --offset 1 --interval 0.5 --changes\n"
         "  quendal-cli list\n"
         "  quendal-cli config\n";
}

// Returns the status as well as printing, so that main can hand it straight back. Both try blocks
// in main end here on a UsageError: the first for the command line alone, the second for what
// turns out wrong only once the settings are at hand.
int UsageFailure(const UsageError& e) {
  std::cerr << "quendal-cli: " << e.what() << "\nTry 'quendal-cli --help' for more information.\n";
  return kExitUsage;
}

// A value that did not reach its reader (a full disk, a closed pipe) is a failure too.
int Flushed(int rc) {
  // A stream that failed stays failed until it is cleared, so this one test also finds a write
  // that was lost earlier in the run. Without the flush here, the buffered rest could fail after
  // the exit status had been chosen.
  if (!std::cout.flush()) {
    std::cerr << "quendal-cli: cannot write the output\n";
    // Replaces rc whatever it was: a config run that found bad settings and was to end with
    // kExitUsage ends with kExitFailed when its listing could not be written.
    return kExitFailed;
  }
  return rc;
}

}  // namespace
}  // namespace cli

// Goes through fixed stages, each needing the one before: command line, settings, selected
// variables, then the exchange. A stage that fails prints to stderr and returns its status at
// once. The paths that may have written to std::cout return through Flushed instead, and a new
// command that prints there has to do the same.
int main(int argc, char** argv) {
  // On POSIX a newly opened file takes the lowest free descriptor, so one opened while 0, 1 or 2
  // is closed would become a standard stream. This call therefore has to stay ahead of whatever
  // opens files or connections. Its failure ends the run with the status alone, without a message.
  if (!cmdline::OpenStandardDescriptors()) return cli::kExitFailed;
  // Declared outside the try block, like settings and selected below, because the later stages
  // still read it after the block that fills it has closed.
  cli::CliOptions options;
  try {
    options = cli::ParseCommandLine(argc, argv);
  } catch (const cli::UsageError& e) {
    return cli::UsageFailure(e);
  }
  // Help and version are answered before the settings are resolved, so a broken settings file
  // cannot keep a user from either.
  if (options.command == cli::CliCommand::kHelp) {
    cli::PrintUsage(std::cout);
    return cli::Flushed(cli::kExitOk);
  }
  if (options.command == cli::CliCommand::kVersion) {
    std::cout << "quendal-cli " << kQuendalVersion << "\n";
    return cli::Flushed(cli::kExitOk);
  }
  config::Settings settings;
  cli::SelectedVariables selected;
  try {
    // Settled before the settings are resolved because it changes how that is done: config keeps
    // bad values and finds them in settings.bad afterwards, while the other commands pass kThrow
    // and leave a bad value to the SettingsError handler below.
    const bool showConfig = options.command == cli::CliCommand::kConfig;
    // config is run to find what is wrong: it shows every setting, the bad ones marked.
    settings =
        config::ResolveSettings(options.given, showConfig ? config::BadValues::kKeep : config::BadValues::kThrow);
    // Comes before the command is looked at, so config and list show the warnings too. They go to
    // stderr, which keeps them out of csv or jsonl that a script reads from stdout.
    for (const std::string& warning : settings.warnings) std::cerr << "quendal-cli: warning: " << warning << "\n";
    if (showConfig) {
      cli::PrintConfig(settings, options.format, std::cout);
      for (const config::BadSetting& bad : settings.bad) std::cerr << "quendal-cli: " << bad.message << "\n";
      // The listing is printed in full either way; one entry in settings.bad is enough for
      // kExitUsage, so a script can use config as a check of the settings.
      return cli::Flushed(settings.bad.empty() ? cli::kExitOk : cli::kExitUsage);
    }
    // Needs the settings but no selected variables, so it returns before SelectVariables; like
    // config, it never gets to RunWatch or RunTransfer.
    if (options.command == cli::CliCommand::kList) {
      cli::PrintList(settings, options.format, options.listWhat, std::cout);
      return cli::Flushed(cli::kExitOk);
    }
    selected = cli::SelectVariables(options, settings);
    // Takes the list selected just above, so it cannot move ahead of that, and it has to be done
    // before the exchange starts. Inside the try block, a SettingsError from here ends the run
    // before RunWatch or RunTransfer is called.
    plant::UseSharedNamespaceBase(settings, selected.list);
  } catch (const config::SettingsError& e) {
    // Ends with the same status as a usage error but without the pointer to --help, since the
    // fault lies in a setting and not in how the command was typed.
    std::cerr << "quendal-cli: " << e.what() << "\n";
    return cli::kExitUsage;
  } catch (const cli::UsageError& e) {
    return cli::UsageFailure(e);
  }
  // Reached only by runs that go on to RunWatch or RunTransfer, as help, version, config and list
  // have returned by now.
  if (options.insecure) std::cerr << "quendal-cli: warning: --insecure: certificate and host-name checks are off\n";
  // Whatever is not kWatch by this point goes to RunTransfer, so a new command needs its own
  // branch before this line or it would be run as a transfer. No handler in main surrounds these
  // two calls: a failure has to come back as the returned status, not as an exception.
  const int rc = options.command == cli::CliCommand::kWatch
                     ? cli::RunWatch(options, settings, selected, std::cout, std::cerr)
                     : cli::RunTransfer(options, settings, selected, std::cout, std::cerr);
  return cli::Flushed(rc);
}
