/*
 * Compares HRESULTs for equality and words both sides through _com_error, so a failed expectation
 * shows messages, not bare numbers; the explanation is skipped without a stream.
 */
#include "StatusMatcher.h"

#include "ComSupport.h"

namespace testsupport {

bool StatusMatcher::MatchAndExplain(HRESULT actual, std::ostream* os) const {
  if (os) *os << "which is " << _com_error(actual).ErrorMessage();
  return actual == m_expected;
}

void StatusMatcher::DescribeTo(std::ostream* os) const { *os << "is " << _com_error(m_expected).ErrorMessage(); }

void StatusMatcher::DescribeNegationTo(std::ostream* os) const {
  *os << "is not " << _com_error(m_expected).ErrorMessage();
}

}  // namespace testsupport
