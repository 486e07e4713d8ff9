// The application object of the dialog tests: quendal's own.
#include "app/QuendalApp.h"

CQuendalApp theApp;
