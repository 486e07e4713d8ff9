/*
 * Turns the command line into TrendOptions, or throws a UsageError with a line for the user.
 * ParseTrendOptions lets help and version through first, then requires names, then reads the
 * interval before the history, since the number of samples kept depends on both. The settings
 * options are passed on as optionals, so that one not given stays distinct from one given empty.
 * Parsing and the help text build the same Parser, which keeps the two in step.
 */
#include "TrendOptions.h"

#include <QCommandLineParser>
#include <cmath>

namespace trend {
namespace {

// Holds the options beside the parser they are added to, so that a value is asked for by member
// and not by a repeated name. An option added here must also go into the addOptions call, or
// parsing refuses it as unknown.
struct Parser {
  QCommandLineParser parser;
  QCommandLineOption help{QStringList{"h", "help"}, "Show this help."};
  QCommandLineOption version{"version", "Show the version."};
  QCommandLineOption interval{"interval", "Seconds between samples (default 1, at least 0.01).", "SECONDS"};
  QCommandLineOption history{"history", "Seconds of history kept and exported (default 3600).", "SECONDS"};
  QCommandLineOption config{"config", "The settings file (default $XDG_CONFIG_HOME/quendal/quendal.toml).", "FILE"};
  QCommandLineOption device{"device", "The device of raw settings and of the built-in variables.", "NAME"};
  QCommandLineOption endpoint{"endpoint", "The service's endpoint of that device.", "URL"};
  QCommandLineOption netId{"net-id", "The device identifier of that device.", "ID"};
  QCommandLineOption caFile{"ca-file", "A PEM file trusted for https besides the system's store.", "FILE"};
  QCommandLineOption timeout{"timeout-ms", "The most an exchange may take, reaching the host too.", "MS"};
  QCommandLineOption insecure{"insecure", "No certificate or host-name checks (a one-off test only)."};

  Parser() {
    parser.setApplicationDescription(
        "Draws named variables of one or more devices as they change: numbers and booleans as lines\n"
        "over time, texts and bytes in a table with their last value and when it changed.\n"
        "The devices and variables come from the settings, as for quendal-cli; each setting of the\n"
        "selected device comes, first found first, from the command line, the environment\n"
        "(QUENDAL_CONFIG, QUENDAL_DEVICE, QUENDAL_ENDPOINT_URL, QUENDAL_NET_ID, QUENDAL_NAMESPACE_BASE,\n"
        "QUENDAL_CA_FILE), the settings file, then the build's defaults.");
    parser.addOptions({help, version, interval, history, config, device, endpoint, netId, caFile, timeout, insecure});
    parser.addPositionalArgument("NAME", "A variable to draw (Boolean, Integer, String, or one of the settings).",
                                 "NAME...");
  }
};

double Seconds(const QString& name, const QString& text) {
  bool ok = false;
  const double seconds = text.toDouble(&ok);
  if (!ok || !std::isfinite(seconds) || seconds <= 0)
    throw UsageError(QString("--%1: not a number of seconds above 0: \"%2\"").arg(name, text).toStdString());
  return seconds;
}

}  // namespace

TrendOptions ParseTrendOptions(const QStringList& arguments) {
  Parser p;
  // parse() only reports errors, where process() would print and end the program; the caller
  // decides how to show them.
  if (!p.parser.parse(arguments)) throw UsageError(p.parser.errorText().toStdString());
  TrendOptions options;
  options.help = p.parser.isSet(p.help);
  options.version = p.parser.isSet(p.version);
  // Returns before names are required, so that --help works alone; the other fields keep their
  // defaults.
  if (options.help || options.version) return options;

  for (const QString& name : p.parser.positionalArguments()) options.names.push_back(name.toStdString());
  if (options.names.empty()) throw UsageError("give the names of the variables to draw (quendal-trend --help)");

  if (p.parser.isSet(p.interval)) {
    const double seconds = Seconds("interval", p.parser.value(p.interval));
    // Whole milliseconds, as the watch's schedule counts them.
    const auto ms = static_cast<long long>(std::llround(seconds * 1000.0));
    // Checked after rounding: 0.0096 s becomes 10 ms and passes, 0.0094 s becomes 9 ms and is
    // refused.
    if (ms < kShortestInterval.count())
      throw UsageError("--interval: at least 0.01 seconds: \"" + p.parser.value(p.interval).toStdString() + "\"");
    options.interval = std::chrono::milliseconds(ms);
  }
  double historySeconds = 3600;
  if (p.parser.isSet(p.history)) historySeconds = Seconds("history", p.parser.value(p.history));
  // Rounded up, so that the samples cover at least the time asked for: 10 s at an interval of 3 s
  // gives 4, and 0.2 s at 1 s gives 1. The default hour grows with a shorter interval, to 360000
  // samples at 10 ms.
  const double samples = std::ceil(historySeconds * 1000.0 / static_cast<double>(options.interval.count()));
  // Compared as doubles, before the cast below, because converting a double too large for size_t
  // is undefined.
  if (samples > static_cast<double>(kMostHistorySamples))
    throw UsageError(QString("--history: %1 s at an interval of %2 s is %3 samples; at most %4 are kept")
                         .arg(historySeconds)
                         .arg(static_cast<double>(options.interval.count()) / 1000.0)
                         .arg(samples, 0, 'f', 0)
                         .arg(kMostHistorySamples)
                         .toStdString());
  options.historySamples = std::max<std::size_t>(1, static_cast<std::size_t>(samples));

  // nullopt says that the option is absent, which leaves the setting to the environment, the file
  // or the defaults. When an option is repeated, value() gives the last one.
  const auto given = [&](const QCommandLineOption& option) -> std::optional<std::string> {
    if (!p.parser.isSet(option)) return std::nullopt;
    return p.parser.value(option).toStdString();
  };
  options.configFile = given(p.config);
  options.device = given(p.device);
  options.endpoint = given(p.endpoint);
  options.netId = given(p.netId);
  options.caFile = given(p.caFile);
  if (p.parser.isSet(p.timeout)) {
    bool ok = false;
    const long ms = p.parser.value(p.timeout).toLong(&ok);
    // ok is false for text such as "5s" and for a number too large for a long. Without the option,
    // timeoutMs stays empty and no limit is chosen here.
    if (!ok || ms <= 0)
      throw UsageError("--timeout-ms: not a number of milliseconds above 0: \"" +
                       p.parser.value(p.timeout).toStdString() + "\"");
    options.timeoutMs = ms;
  }
  options.insecure = p.parser.isSet(p.insecure);
  return options;
}

QString TrendHelp() {
  // A fresh parser is enough, as the help text depends on the options added and not on a parsed
  // command line.
  Parser p;
  return p.parser.helpText();
}

}  // namespace trend
