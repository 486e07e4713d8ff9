// No exception may leave a component operation: a caller sees statuses only.
#pragma once

#include <new>

#include "ComTypes.h"

namespace soap {

template <class Operation>
HRESULT Guarded(Operation operation) noexcept {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace soap
