/*
 * Keeps one process-wide atomic count, so objects may come and go on different threads.
 */
#include "LiveObject.h"

#include <atomic>

namespace {
std::atomic<std::size_t> g_live{0};
}

LiveObject::LiveObject() noexcept { ++g_live; }
LiveObject::~LiveObject() { --g_live; }
std::size_t LiveObject::Count() noexcept { return g_live.load(); }
