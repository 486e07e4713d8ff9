// The application: shows the main dialog modally and ends when it closes.
#pragma once

#include "WinApp.h"

class CQuendalApp : public CWinApp {
 public:
  CQuendalApp();
  ~CQuendalApp() override;

  // Runs the main dialog; always false, so the application ends when the dialog does.
  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};
