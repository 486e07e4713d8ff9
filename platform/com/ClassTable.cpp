/*
 * Maps a CLSID to the factory that creates its objects, searching a stack of overrides before the
 * registered tables. One mutex guards both lists. A lookup returns a copy of the factory, so the
 * factory runs after the lock is released and may use the table itself.
 */
#include "ClassTable.h"

#include <mutex>
#include <span>
#include <utility>
#include <vector>

namespace {

struct Override {
  CLSID clsid;
  ClassFactory factory;
};

// Overrides are pushed and popped like a stack; the newest one for a class wins.
std::mutex g_mutex;
// Built on first use, so a call from another file's static initialiser finds it constructed.
std::vector<Override>& Overrides() {
  static std::vector<Override> overrides;
  return overrides;
}

std::vector<std::span<const ClassEntry>>& RegisteredEntries() {
  static std::vector<std::span<const ClassEntry>> registered;
  return registered;
}

}  // namespace

void RegisterClassEntries(const ClassEntry* entries, std::size_t count) {
  std::lock_guard lock(g_mutex);
  RegisteredEntries().emplace_back(entries, count);
}

ClassFactory FindClassFactory(REFCLSID clsid) {
  std::lock_guard lock(g_mutex);
  auto& overrides = Overrides();
  for (auto it = overrides.rbegin(); it != overrides.rend(); ++it)
    if (it->clsid == clsid) return it->factory;
  // An entry with a null factory ends the search with an empty result, even if a later table has
  // one.
  for (const std::span<const ClassEntry> table : RegisteredEntries())
    for (const ClassEntry& entry : table)
      if (entry.clsid == clsid) return entry.factory ? ClassFactory(entry.factory) : ClassFactory();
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
      // base() points one element past the reverse iterator's own, hence next: for index 2 of 3,
      // next(it).base() is begin() + 2.
      overrides.erase(std::next(it).base());
      return;
    }
}
