// The application: reads its settings, shows the main dialog modally and ends when it
// closes.
#pragma once

#include <QStringList>
#include <string>

#include "RunSettings.h"
#include "WinApp.h"

class CQuendalDlg;

class CQuendalApp : public CWinApp {
 public:
  CQuendalApp();
  ~CQuendalApp() override;

  // Start with the process's command line.
  BOOL InitInstance() override;
  // Loads the settings from arguments, then runs the main dialog with them; always false, so
  // the application ends when the dialog does (or at once, when the settings say so). A bad
  // argument or setting is shown in a message box too, when there is a display: started from
  // the desktop, nobody reads stderr.
  BOOL Start(const QStringList& arguments);
  // The exit code: 0, or 2 after a bad command line or setting.
  int ExitInstance() override;

  // Resolves the settings from arguments (the program first: --endpoint, --net-id,
  // --ca-file, --config, --device, --help, --version), the environment and the settings file
  // into m_settings (the selected device; a warning of the settings on stderr),
  // and sets the process's namespace base from them. False when the run ends here: after
  // --help or --version (on stdout, exit code 0) or a bad argument or setting (one line on
  // stderr, exit code 2).
  bool LoadSettings(const QStringList& arguments);

  // Points the dialog at m_settings; they must outlive it.
  void ApplySettings(CQuendalDlg& dlg) const;

  config::RunSettings m_settings;
  int m_nExitCode = 0;
  // The line LoadSettings printed on stderr for its last refusal; empty when it refused none.
  std::string m_strStartError;

  DECLARE_MESSAGE_MAP()

 private:
  // line (UTF-8) on stderr, and kept for the box.
  void ReportStartError(const std::string& line);
};
