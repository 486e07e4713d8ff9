#include <gtest/gtest.h>

#include <thread>

#include "ClassTable.h"
#include "ComRuntime.h"
#include "ComponentIds.h"
#include "CountedObject.h"
#include "LiveObject.h"

namespace {

constexpr CLSID kTestClass = MakeGuid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");

HRESULT CreateCounted(REFIID riid, void** ppv) {
  CountedObject* object = CountedObject::Create();
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

TEST(CoInitialize, NestsPerThread) {
  const unsigned before = CoInitializeDepth();
  ASSERT_EQ(before, 0u);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeDepth(), 2u);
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
  void* object = &hr;
  std::thread([&] {
    hr = CoCreateInstance(kTestClass, nullptr, CLSCTX_SERVER_AND_HANDLER, IID_IUnknown, &object);
  }).join();
  EXPECT_EQ(hr, CO_E_NOTINITIALIZED);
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
  const std::size_t live = LiveObject::Count();
  ASSERT_EQ(Create(kTestClass, reinterpret_cast<void**>(&unknown)), S_OK);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(LiveObject::Count(), live + 1);
  EXPECT_EQ(unknown->Release(), 0u);
  EXPECT_EQ(LiveObject::Count(), live);
}

TEST_F(CoCreate, UnknownClassesAndEntriesWithoutFactoryAreNotRegistered) {
  constexpr CLSID kUnknownClass = MakeGuid("{11111111-2222-3333-4444-555555555555}");
  ScopedClassOverride withoutFactory(kTestClass, ClassFactory());
  for (const CLSID& clsid : {kUnknownClass, kTestClass}) {
    void* object = &object;
    EXPECT_EQ(Create(clsid, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
  }
}

TEST_F(CoCreate, TheNewestOverrideWinsUntilItEnds) {
  ScopedClassOverride working(kTestClass, CreateCounted);
  void* object = nullptr;
  {
    ScopedClassOverride missing(kTestClass, ClassFactory());
    EXPECT_EQ(Create(kTestClass, &object), REGDB_E_CLASSNOTREG);
  }
  ASSERT_EQ(Create(kTestClass, &object), S_OK);
  static_cast<IUnknown*>(object)->Release();
}

TEST_F(CoCreate, AFailingFactoryLeavesNoObject) {
  ScopedClassOverride failing(kTestClass, [](REFIID, void** ppv) {
    *ppv = nullptr;
    return E_OUTOFMEMORY;
  });
  void* object = &object;
  EXPECT_EQ(Create(kTestClass, &object), E_OUTOFMEMORY);
  EXPECT_EQ(object, nullptr);
}

TEST(OleRun, CallsRunAndPassesItsStatus) {
  for (HRESULT status : {S_OK, E_FAIL}) {
    CountedObject* object = CountedObject::Create(status);
    EXPECT_EQ(OleRun(static_cast<IDispatch*>(object)), status);
    EXPECT_EQ(object->Runs(), 1);
    EXPECT_EQ(object->Refs(), 1u);
    object->Release();
  }
  EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
}

}  // namespace
