// The class table: which factory creates an object of a given class.
#pragma once

#include <cstddef>
#include <functional>

#include "ComTypes.h"
#include "Guid.h"

// Creates a new object and stores its riid interface in *ppv, or returns a failing status.
using ClassFactory = std::function<HRESULT(REFIID riid, void** ppv)>;

struct ClassEntry {
  CLSID clsid;
  HRESULT (*factory)(REFIID riid, void** ppv);  // null: registered, not yet available
};

// Adds count entries, which must outlive every lookup (a static table). The runtime knows no
// component of its own: whoever links the components registers them before creating any.
// When two registered entries name one class, the earlier one stays in force.
void RegisterClassEntries(const ClassEntry* entries, std::size_t count);

// The factory in force for clsid: a test's override, else the registered one; empty when none.
ClassFactory FindClassFactory(REFCLSID clsid);

// Puts a factory in place of clsid's for the lifetime of the object (an empty one makes the
// class unavailable). Overrides nest; the thread that made one should destroy it.
class ScopedClassOverride {
 public:
  ScopedClassOverride(REFCLSID clsid, ClassFactory factory);
  ~ScopedClassOverride();
  ScopedClassOverride(const ScopedClassOverride&) = delete;
  ScopedClassOverride& operator=(const ScopedClassOverride&) = delete;

 private:
  CLSID m_clsid;
};
