// quendal-trend: a live chart of named variables.
#include <QApplication>
#include <cstdio>
#include <optional>

#include "QuendalSettings.h"
#include "TrendLaunch.h"

namespace {

constexpr int kExitNoDisplay = 1;

// Qt's note that it made up a runtime folder: outside a desktop session it comes on every start
// and tells the user nothing about the program.
constexpr char kRuntimeDirNote[] = "QStandardPaths: XDG_RUNTIME_DIR not set";
QtMessageHandler g_previousHandler = nullptr;

// Drops that one warning and passes the rest on. The null check covers a message that arrives
// before main has stored the previous handler.
void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String(kRuntimeDirNote))) return;
  if (g_previousHandler) g_previousHandler(type, context, message);
}

QStringList Arguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

// QT_QPA_PLATFORM counts too, since a platform such as offscreen needs no display server. This is
// asked before QApplication is made, which would abort the process if no platform could start.
bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
  g_previousHandler = qInstallMessageHandler(FilterQtMessages);
  // These outlive the block below on purpose: Qt allows one application object at a time, so the
  // core object must be gone before QApplication is made, and a usage error waits here until it
  // can be reported.
  trend::TrendOptions options;
  std::optional<std::string> usageError;
  {
    // --help and --version need no display: a plain application object will do.
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName("quendal-trend");
    try {
      options = trend::ParseTrendOptions(Arguments(argc, argv));
    } catch (const trend::UsageError& e) {
      usageError = e.what();
    }
    if (options.help) {
      std::fputs(qPrintable(trend::TrendHelp()), stdout);
      return 0;
    }
    if (options.version) {
      std::printf("quendal-trend %s\n", kQuendalVersion);
      return 0;
    }
  }
  if (!HasDisplay()) {
    // A usage error goes first, as it would stand with a display as well.
    if (usageError) {
      std::fprintf(stderr, "quendal-trend: %s\n", usageError->c_str());
      return trend::kExitStartFailed;
    }
    std::fprintf(stderr, "quendal-trend: no display (DISPLAY or WAYLAND_DISPLAY); try xvfb-run -a quendal-trend\n");
    return kExitNoDisplay;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName("quendal-trend");
  QApplication::setDesktopFileName("quendal-trend");
  if (usageError) return trend::ReportStartError(*usageError);
  // Declared before the window and so destroyed after it: the window keeps pointers to the
  // variables named in run->setup.
  std::unique_ptr<trend::TrendRun> run;
  try {
    run = trend::PrepareRun(options);
  } catch (const trend::StartError& e) {
    return trend::ReportStartError(e.what());
  }
  trend::TrendWindow window(run->setup);
  window.show();
  window.StartSampling(trend::ReaderFor(*run));
  const int code = QApplication::exec();
  window.StopSampling();
  return code;
}
