// The one application object of quendal, constructed before main() runs.
#include "QuendalApp.h"

CQuendalApp theApp;
