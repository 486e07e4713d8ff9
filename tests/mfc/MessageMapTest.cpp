// Message maps: the class's own table first, then its bases', by command and code.
#include <gtest/gtest.h>

#include <string>

#include "MessageMap.h"

namespace {

class CBaseTarget : public CCmdTarget {
 public:
  std::string calls;

 protected:
  void OnOne() { calls += "base-one "; }
  void OnTwo() { calls += "base-two "; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseTarget, CCmdTarget)
ON_COMMAND(1, CBaseTarget::OnOne)
ON_COMMAND(2, CBaseTarget::OnTwo)
END_MESSAGE_MAP()

class CDerivedTarget : public CBaseTarget {
 protected:
  void OnOneAgain() { calls += "derived-one "; }
  void OnClickedThree() { calls += "derived-three "; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedTarget, CBaseTarget)
ON_COMMAND(1, CDerivedTarget::OnOneAgain)
ON_BN_CLICKED(3, OnClickedThree)
END_MESSAGE_MAP()

struct Dispatch {
  UINT id;
  int code;
  bool handled;
  const char* calls;
};

TEST(MessageMapTest, DerivedTableFirstThenBaseThenNothing) {
  const Dispatch cases[] = {
      {1, CN_COMMAND, true, "derived-one "},    // the derived entry hides the base's
      {2, CN_COMMAND, true, "base-two "},       // found through the base map
      {3, BN_CLICKED, true, "derived-three "},  // a click is the command code 0
      {3, 1, false, ""},                        // another notification of the same control
      {4, CN_COMMAND, false, ""},
  };
  for (const Dispatch& c : cases) {
    CDerivedTarget target;
    EXPECT_EQ(target.OnCmdMsg(c.id, c.code), c.handled ? TRUE : FALSE) << "id " << c.id << " code " << c.code;
    EXPECT_EQ(target.calls, c.calls) << "id " << c.id << " code " << c.code;
  }
  CBaseTarget base;
  EXPECT_TRUE(base.OnCmdMsg(1, CN_COMMAND));
  EXPECT_EQ(base.calls, "base-one ");
}

}  // namespace
