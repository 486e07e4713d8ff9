#include <gtest/gtest.h>

#include <utility>

#include "CountedObject.h"
#include "platform/com/ComSupport.h"
#include "platform/com/LiveObject.h"

namespace {

using IRunnableObjectPtr = _com_ptr_t<IRunnableObject>;

// One fixture object with the creator's reference; each test says what every step leaves.
class ComPtr : public testing::Test {
 protected:
  void TearDown() override { m_object->Release(); }
  IRunnableObject* Raw() { return m_object; }
  CountedObject* m_object = CountedObject::Create();
};

TEST_F(ComPtr, HoldsExactlyOneReferenceWhileNotNull) {
  {
    IRunnableObjectPtr a(Raw());
    EXPECT_EQ(m_object->Refs(), 2u);
    IRunnableObjectPtr b(a);
    EXPECT_EQ(m_object->Refs(), 3u);
    IRunnableObjectPtr c(std::move(b));
    EXPECT_EQ(m_object->Refs(), 3u);
    EXPECT_FALSE(b);
    b = c;
    EXPECT_EQ(m_object->Refs(), 4u);
    b = nullptr;
    EXPECT_EQ(m_object->Refs(), 3u);
    c.Release();
    EXPECT_EQ(m_object->Refs(), 2u);
    EXPECT_TRUE(c == nullptr);
  }
  EXPECT_EQ(m_object->Refs(), 1u);
}

TEST_F(ComPtr, AttachTakesOverAndDetachHandsBack) {
  IRunnableObjectPtr p;
  m_object->AddRef();
  p.Attach(Raw());
  EXPECT_EQ(m_object->Refs(), 2u);
  IRunnableObject* raw = p.Detach();
  EXPECT_EQ(raw, Raw());
  EXPECT_FALSE(p);
  EXPECT_EQ(m_object->Refs(), 2u);
  raw->Release();
}

TEST_F(ComPtr, AddressOfReleasesTheReferenceItHeld) {
  IRunnableObjectPtr p(Raw());
  IRunnableObject** slot = &p;
  EXPECT_EQ(*slot, nullptr);
  EXPECT_EQ(m_object->Refs(), 1u);
}

TEST_F(ComPtr, QueryFromAddsOneReferenceOrStaysNull) {
  IRunnableObjectPtr p;
  EXPECT_EQ(p.QueryFrom(static_cast<IDispatch*>(m_object)), S_OK);
  EXPECT_EQ(p.GetInterfacePtr(), Raw());
  EXPECT_EQ(m_object->Refs(), 2u);
  EXPECT_EQ(p.QueryFrom(nullptr), E_POINTER);
  EXPECT_FALSE(p);
  EXPECT_EQ(m_object->Refs(), 1u);
}

TEST(ComPtrNull, ArrowThrowsEPointer) {
  IRunnableObjectPtr p;
  try {
    p->Run();
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_POINTER);
  }
}

}  // namespace
