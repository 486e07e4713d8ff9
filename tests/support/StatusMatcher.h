// Status comparisons that print names: EXPECT_THAT(hr, IsStatus(E_FAIL)) reports both the
// expected and the actual status as "E_FAIL (0x80004005)", where EXPECT_EQ would print two
// negative integers.
#pragma once

#include <gmock/gmock.h>

#include <ostream>

#include "ComTypes.h"

namespace testsupport {

class StatusMatcher {
 public:
  using is_gtest_matcher = void;

  explicit StatusMatcher(HRESULT expected) : m_expected(expected) {}

  bool MatchAndExplain(HRESULT actual, std::ostream* os) const;
  void DescribeTo(std::ostream* os) const;
  void DescribeNegationTo(std::ostream* os) const;

 private:
  HRESULT m_expected;
};

inline StatusMatcher IsStatus(HRESULT expected) { return StatusMatcher(expected); }

}  // namespace testsupport
