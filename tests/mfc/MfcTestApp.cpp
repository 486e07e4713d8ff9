// The framework tests' application object: the framework's own, named after the binary.
#include "platform/mfc/WinApp.h"

CWinApp theApp;
