// The application object of the dialog tests: quendal's own.
#include "QuendalApp.h"

CQuendalApp theApp;
