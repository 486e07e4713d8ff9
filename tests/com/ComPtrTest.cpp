/*
 * Follows the reference count of one CountedObject through the operations of _com_ptr_t, then
 * checks the errors raised as _com_error. The fixture owns one reference for the whole test, so a
 * count of 1 means that no smart pointer holds the object.
 */
#include <gtest/gtest.h>

#include <utility>

#include "ComSupport.h"
#include "CountedObject.h"
#include "LiveObject.h"
#include "StatusMatcher.h"

namespace {

using testsupport::IsStatus;
using IRunnableObjectPtr = _com_ptr_t<IRunnableObject>;

// One fixture object with the creator's reference; each test says what every step leaves.
class ComPtr : public testing::Test {
 protected:
  // Gives back the creator's reference, which destroys the object only if the test has left no
  // other.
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
    // A move hands over b's reference, so the count stays at 3 and b is null.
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
  // Attach adds no reference, so the one it takes over is made here. The count stays at 2 through
  // Attach and Detach, and the raw pointer must then be released by hand.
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
  // Taking the address empties the pointer first, so a call that writes through the slot cannot
  // overwrite a reference still held.
  IRunnableObject** slot = &p;
  EXPECT_EQ(*slot, nullptr);
  EXPECT_EQ(m_object->Refs(), 1u);
}

TEST_F(ComPtr, QueryFromAddsOneReferenceOrStaysNull) {
  IRunnableObjectPtr p;
  EXPECT_THAT(p.QueryFrom(static_cast<IDispatch*>(m_object)), IsStatus(S_OK));
  EXPECT_EQ(p.GetInterfacePtr(), Raw());
  EXPECT_EQ(m_object->Refs(), 2u);
  // A failed query also drops what p held before: the count falls from 2 to 1.
  EXPECT_THAT(p.QueryFrom(nullptr), IsStatus(E_POINTER));
  EXPECT_FALSE(p);
  EXPECT_EQ(m_object->Refs(), 1u);
}

TEST(ComPtrNull, ArrowThrowsEPointer) {
  IRunnableObjectPtr p;
  try {
    p->Run();
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_THAT(e.Error(), IsStatus(E_POINTER));
  }
}

// The message is what the command line prints for a failure: the components' statuses are
// named as well as the runtime's, and one without a name shows its value alone.
TEST(ComError, MessageNamesTheStatus) {
  struct Row {
    HRESULT hr;
    const char* message;
  };
  const Row rows[] = {
      {E_POINTER, "E_POINTER (0x80004003)"},
      {E_SERVICE_FAULT, "E_SERVICE_FAULT (0x80006001)"},
      {SOAP_E_UNEXPECTED, "SOAP_E_UNEXPECTED (0x8000FFFF)"},
      {SOAP_E_CONNECT_FAILED, "SOAP_E_CONNECT_FAILED (0x80006010)"},
      {SOAP_E_TLS, "SOAP_E_TLS (0x80006015)"},
      {SOAP_E_NOT_ENVELOPE, "SOAP_E_NOT_ENVELOPE (0x80006021)"},
      {MakeStatus(0x80006030u), "0x80006030"},
  };
  for (const Row& row : rows) EXPECT_EQ(_com_error(row.hr).ErrorMessage(), row.message);
}

}  // namespace
