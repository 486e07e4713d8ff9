#include "ClassTable.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Override {
  CLSID clsid;
  ClassFactory factory;
};

// Overrides are pushed and popped like a stack; the newest one for a class wins.
std::mutex g_mutex;
std::vector<Override>& Overrides() {
  static std::vector<Override> overrides;
  return overrides;
}

struct Registered {
  const ClassEntry* entries;
  std::size_t count;
};

std::vector<Registered>& RegisteredEntries() {
  static std::vector<Registered> registered;
  return registered;
}

}  // namespace

void RegisterClassEntries(const ClassEntry* entries, std::size_t count) {
  std::lock_guard lock(g_mutex);
  RegisteredEntries().push_back({entries, count});
}

ClassFactory FindClassFactory(REFCLSID clsid) {
  std::lock_guard lock(g_mutex);
  auto& overrides = Overrides();
  for (auto it = overrides.rbegin(); it != overrides.rend(); ++it)
    if (it->clsid == clsid) return it->factory;
  for (const Registered& table : RegisteredEntries())
    for (std::size_t i = 0; i < table.count; ++i)
      if (table.entries[i].clsid == clsid)
        return table.entries[i].factory ? ClassFactory(table.entries[i].factory) : ClassFactory();
  return {};
}

ScopedClassOverride::ScopedClassOverride(REFCLSID clsid, ClassFactory factory) : m_clsid(clsid) {
  std::lock_guard lock(g_mutex);
  Overrides().push_back({clsid, std::move(factory)});
}

ScopedClassOverride::~ScopedClassOverride() {
  std::lock_guard lock(g_mutex);
  auto& overrides = Overrides();
  for (auto it = overrides.rbegin(); it != overrides.rend(); ++it)
    if (it->clsid == m_clsid) {
      overrides.erase(std::next(it).base());
      return;
    }
}
