// The one application object of quendal, constructed before main() runs.
#include <cstdlib>

#include "QuendalApp.h"
#include "StandardDescriptors.h"

namespace {

// Before the application object, which is defined below it in this file and so constructed
// after it: nothing that the object or Qt opens may take the number of a closed descriptor.
const bool kStandardDescriptorsOpen = [] {
  if (!cmdline::OpenStandardDescriptors()) std::_Exit(1);
  return true;
}();

}  // namespace

CQuendalApp theApp;
