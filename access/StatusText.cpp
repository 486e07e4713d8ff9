/*
 * Turns an HRESULT into printable text by way of the runtime's _com_error.
 */
#include "StatusText.h"

#include "ComSupport.h"

namespace plant {

std::string StatusText(HRESULT hr) { return _com_error(hr).ErrorMessage(); }

}  // namespace plant
