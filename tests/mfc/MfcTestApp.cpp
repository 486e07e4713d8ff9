// The framework tests' application object: the framework's own, named after the binary.
#include "WinApp.h"

CWinApp theApp;
