/*
 * A googletest listener compares the live object count before and after each test and sets
 * g_leaked on a difference, which later turns the exit code into 1.
 */
#include "LiveObjectCheck.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "LiveObject.h"

namespace testsupport {
namespace {

bool g_leaked = false;

class LiveObjectListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { m_before = LiveObject::Count(); }
  void OnTestEnd(const testing::TestInfo& info) override {
    const std::size_t after = LiveObject::Count();
    if (after != m_before) {
      g_leaked = true;
      std::fprintf(stderr, "LEAK: %s.%s left %zu component object(s) alive\n", info.test_suite_name(), info.name(),
                   after - m_before);
    }
  }
  std::size_t m_before = 0;
};

}  // namespace

// The listener list takes ownership of the object and deletes it.
void InstallLiveObjectCheck() { testing::UnitTest::GetInstance()->listeners().Append(new LiveObjectListener); }

int LiveObjectCheckedResult(int rc) { return g_leaked ? 1 : rc; }

}  // namespace testsupport
