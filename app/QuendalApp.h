// The application: reads its settings, shows the main dialog modally and ends when it
// closes.
#pragma once

#include <QStringList>

#include "RunSettings.h"
#include "WinApp.h"

class CQuendalDlg;

class CQuendalApp : public CWinApp {
 public:
  CQuendalApp();
  ~CQuendalApp() override;

  // Loads the settings from the process's command line, then runs the main dialog with
  // them; always false, so the application ends when the dialog does (or at once, when
  // the settings say so).
  BOOL InitInstance() override;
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

  DECLARE_MESSAGE_MAP()
};
