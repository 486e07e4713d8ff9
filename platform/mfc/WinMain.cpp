// The process's entry point for programs on the framework; in a library of its own so that
// a test binary keeps its own main().
#include "WinApp.h"

int main(int argc, char** argv) { return FwWinMain(argc, argv); }
