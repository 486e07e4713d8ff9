/*
 * Checks the runtime's per-thread initialisation, the creation of objects by class id, and OleRun.
 * Creation looks for a factory among the registered tables and the scoped overrides, and an
 * override goes before a table while it lives. Most creation tests use a fixture that initialises
 * COM on the test's thread, because CoCreateInstance refuses a thread without it. CountedObject
 * and the count of live objects show whether references are balanced.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <thread>

#include "ClassTable.h"
#include "ComRuntime.h"
#include "ComponentIds.h"
#include "CountedObject.h"
#include "LiveObject.h"
#include "StatusMatcher.h"

namespace {

using testsupport::IsStatus;

constexpr CLSID kTestClass = MakeGuid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");

// The new object has the creator's reference and QueryInterface adds the caller's. Dropping the
// first leaves the caller as sole owner, or destroys the object if the interface was refused.
HRESULT CreateCounted(REFIID riid, void** ppv) {
  CountedObject* object = CountedObject::Create();
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

TEST(CoInitialize, NestsPerThread) {
  const unsigned before = CoInitializeDepth();
  // The depths below are absolute, so the test stops if this thread is already initialised.
  ASSERT_EQ(before, 0u);
  EXPECT_THAT(CoInitialize(nullptr), IsStatus(S_OK));
  EXPECT_THAT(CoInitialize(nullptr), IsStatus(S_FALSE));
  EXPECT_EQ(CoInitializeDepth(), 2u);
  // Starts at a value other than 0, so that the 0 checked below must come from the other thread.
  unsigned otherThreadDepth = 99;
  std::thread([&] { otherThreadDepth = CoInitializeDepth(); }).join();
  EXPECT_EQ(otherThreadDepth, 0u);
  CoUninitialize();
  EXPECT_EQ(CoInitializeDepth(), 1u);
  CoUninitialize();
  EXPECT_EQ(CoInitializeDepth(), 0u);
}

TEST(CoCreateInstance, FailsOnAThreadWithoutCom) {
  ScopedClassOverride classOverride(kTestClass, CreateCounted);
  HRESULT hr = S_OK;
  // Not null at the start, so the null checked below shows that the failing call cleared it.
  void* object = &hr;
  std::thread([&] {
    hr = CoCreateInstance(kTestClass, nullptr, CLSCTX_SERVER_AND_HANDLER, IID_IUnknown, &object);
  }).join();
  EXPECT_THAT(hr, IsStatus(CO_E_NOTINITIALIZED));
  EXPECT_EQ(object, nullptr);
}

// COM initialised for the test's thread.
class CoCreate : public testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override { CoUninitialize(); }
  HRESULT Create(REFCLSID clsid, void** ppv) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_SERVER_AND_HANDLER, IID_IUnknown, ppv);
  }
};

TEST_F(CoCreate, CallsTheFactoryInForceForTheClass) {
  ScopedClassOverride classOverride(kTestClass, CreateCounted);
  IUnknown* unknown = nullptr;
  // Objects are counted as a difference, so others alive at this point do not matter.
  const std::size_t live = LiveObject::Count();
  ASSERT_THAT(Create(kTestClass, reinterpret_cast<void**>(&unknown)), IsStatus(S_OK));
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(LiveObject::Count(), live + 1);
  EXPECT_EQ(unknown->Release(), 0u);
  EXPECT_EQ(LiveObject::Count(), live);
}

TEST_F(CoCreate, UnknownClassesAndEntriesWithoutFactoryAreNotRegistered) {
  constexpr CLSID kUnknownClass = MakeGuid("{11111111-2222-3333-4444-555555555555}");
  // An override with an empty factory makes the class known but impossible to create, which must
  // give the same status as a class nobody registered.
  ScopedClassOverride withoutFactory(kTestClass, ClassFactory());
  for (const CLSID& clsid : {kUnknownClass, kTestClass}) {
    void* object = &object;
    EXPECT_THAT(Create(clsid, &object), IsStatus(REGDB_E_CLASSNOTREG));
    EXPECT_EQ(object, nullptr);
  }
}

TEST_F(CoCreate, TheNewestOverrideWinsUntilItEnds) {
  ScopedClassOverride working(kTestClass, CreateCounted);
  void* object = nullptr;
  {
    // The inner override hides the working one instead of falling back to it. When the block ends,
    // the outer one is in force again.
    ScopedClassOverride missing(kTestClass, ClassFactory());
    EXPECT_THAT(Create(kTestClass, &object), IsStatus(REGDB_E_CLASSNOTREG));
  }
  ASSERT_THAT(Create(kTestClass, &object), IsStatus(S_OK));
  static_cast<IUnknown*>(object)->Release();
}

// Tables registered here stay for the rest of the run, so their classes are this test's own.
TEST_F(CoCreate, RegisteredEntriesServeUntilAnOverrideHidesThem) {
  constexpr CLSID kRegistered = MakeGuid("{2B3C4D5E-6F70-4182-93A4-B5C6D7E8F901}");
  constexpr CLSID kPending = MakeGuid("{3C4D5E6F-7081-4293-A4B5-C6D7E8F90A12}");
  // Static, so the arrays exist as long as their registration, which outlasts this test. The
  // second entry has no factory and serves the case of a class listed but not available.
  static constexpr ClassEntry kFirst[] = {{kRegistered, &CreateCounted}, {kPending, nullptr}};
  // This factory always fails, so the S_OK expected below can come only from the first table.
  static constexpr ClassEntry kSecond[] = {{kRegistered, [](REFIID, void**) { return E_OUTOFMEMORY; }}};
  RegisterClassEntries(kFirst, std::size(kFirst));
  RegisterClassEntries(kSecond, std::size(kSecond));

  void* object = nullptr;
  ASSERT_THAT(Create(kRegistered, &object), IsStatus(S_OK)) << "the first table registered stays in force";
  static_cast<IUnknown*>(object)->Release();
  EXPECT_THAT(Create(kPending, &object), IsStatus(REGDB_E_CLASSNOTREG));
  {
    // The empty override wins over the registered entry for the length of this block, and the
    // entry serves again afterwards.
    ScopedClassOverride hidden(kRegistered, ClassFactory());
    EXPECT_THAT(Create(kRegistered, &object), IsStatus(REGDB_E_CLASSNOTREG));
  }
  ASSERT_THAT(Create(kRegistered, &object), IsStatus(S_OK));
  static_cast<IUnknown*>(object)->Release();
}

TEST_F(CoCreate, AFailingFactoryLeavesNoObject) {
  ScopedClassOverride failing(kTestClass, [](REFIID, void** ppv) {
    *ppv = nullptr;
    return E_OUTOFMEMORY;
  });
  void* object = &object;
  // The factory's own status must come through unchanged, not as a class that is not registered.
  EXPECT_THAT(Create(kTestClass, &object), IsStatus(E_OUTOFMEMORY));
  EXPECT_EQ(object, nullptr);
}

TEST(OleRun, CallsRunAndPassesItsStatus) {
  for (HRESULT status : {S_OK, E_FAIL}) {
    CountedObject* object = CountedObject::Create(status);
    EXPECT_THAT(OleRun(static_cast<IDispatch*>(object)), IsStatus(status));
    EXPECT_EQ(object->Runs(), 1);
    // Any reference OleRun takes to reach Run must be given back, leaving only the creator's.
    EXPECT_EQ(object->Refs(), 1u);
    object->Release();
  }
  EXPECT_THAT(OleRun(nullptr), IsStatus(E_INVALIDARG));
}

}  // namespace
