// The application object. Exactly one exists, a global constructed during static
// initialisation; the framework's entry point creates the Qt application, calls
// InitInstance, and ends the process when it returns false.
#pragma once

#include <string>

#include "MessageMap.h"
#include "Wnd.h"

class CWinApp : public CCmdTarget {
 public:
  // Without a name the application is called after its executable's base name.
  explicit CWinApp(const char* lpszAppName = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // False ends the application at once, without running the message loop.
  virtual BOOL InitInstance();
  // The message loop, for an application whose InitInstance returned true.
  virtual int Run();
  virtual int ExitInstance();

  // The icon of group nID at the system's icon size; null when it cannot be loaded.
  HICON LoadIcon(UINT nIDResource) const;

  // Called by the entry point once the Qt application exists: names the application.
  void SetExecutable(const char* argv0);

  const char* m_pszAppName = nullptr;  // owned by the application object
  const char* m_pszExeName = nullptr;  // base name of the executable, without directory
  CWnd* m_pMainWnd = nullptr;          // not owned

  static const MessageMapTable* GetThisMessageMap();
  const MessageMapTable* GetMessageMap() const override;

  // Help (F1): the framework's handler. A program without a help file has nothing to
  // open, so this shows nothing.
  void OnHelp();

 private:
  std::string m_appName;
  std::string m_exeName;
  bool m_bNamed;
};

// The one application object, or null before it is constructed.
CWinApp* FwGetApp();
// The application's name; "" before the entry point has run.
const char* FwGetAppName();
// The entry point's work: run the application with the process's arguments. Without a
// display the application still runs, so that --help, --version and a wrong command line
// answer as they do with one; a window it then tries to show is refused (see FwCanShowWindows)
// and the entry point returns 1.
int FwWinMain(int argc, char** argv);
// False when the process started without a display: the first call says so on stderr, and the
// caller does not show its window.
bool FwCanShowWindows();
// The same question asked quietly, for a window that is only a second way of telling what
// stderr already says: nothing is printed and the exit code stays the application's.
bool FwHasDisplay();
