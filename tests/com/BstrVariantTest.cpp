/*
 * Exercises the BSTR functions and VariantClear through the memory and references they leave
 * behind. The string tests look at the bytes around the text and at null input. The variant tests
 * use a CountedObject, whose count shows whether a held interface was given back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Bstr.h"
#include "CountedObject.h"
#include "StatusMatcher.h"
#include "Variant.h"

namespace {

using testsupport::IsStatus;

TEST(Bstr, CarriesItsByteLengthBeforeAndAZeroAfterAndKeepsEmbeddedZeros) {
  const OLECHAR text[] = {u'a', u'\0', u'b'};
  BSTR bstr = SysAllocStringLen(text, 3);
  ASSERT_NE(bstr, nullptr);
  std::uint32_t prefix = 0;
  // The prefix counts bytes, without the closing zero: 3 characters of 2 bytes give 6.
  std::memcpy(&prefix, reinterpret_cast<const char*>(bstr) - sizeof prefix, sizeof prefix);
  EXPECT_EQ(prefix, 6u);
  EXPECT_EQ(SysStringLen(bstr), 3u);
  EXPECT_EQ(bstr[0], u'a');
  EXPECT_EQ(bstr[1], u'\0');
  EXPECT_EQ(bstr[2], u'b');
  EXPECT_EQ(bstr[3], u'\0');
  SysFreeString(bstr);
}

TEST(Bstr, AllocStringStopsAtTheFirstZeroAndNullIsEmpty) {
  BSTR bstr = SysAllocString(u"xyz");
  EXPECT_EQ(SysStringLen(bstr), 3u);
  SysFreeString(bstr);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(VariantClear, ReleasesWhatEachTypeHoldsAndLeavesItEmpty) {
  CountedObject* object = CountedObject::Create();
  for (VARTYPE vt : {VT_EMPTY, VT_I4, VT_BOOL, VT_BSTR, VT_UNKNOWN, VT_DISPATCH}) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    if (vt == VT_I4) v.lVal = 7;
    if (vt == VT_BSTR) v.bstrVal = SysAllocString(u"held");  // a string not freed shows as a leak under ASan
    if (vt == VT_UNKNOWN) v.punkVal = static_cast<IDispatch*>(object);
    if (vt == VT_DISPATCH) v.pdispVal = object;
    // The variant needs a reference of its own: the count goes from 1 to 2 here and VariantClear
    // must bring it back to 1. The creator's reference keeps the object alive for the next type.
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) object->AddRef();
    EXPECT_THAT(VariantClear(&v), IsStatus(S_OK)) << vt;
    EXPECT_EQ(v.vt, VT_EMPTY) << vt;
    EXPECT_EQ(object->Refs(), 1u) << vt;
  }
  object->Release();
}

TEST(VariantClear, RefusesNullAndUnknownTypesWithoutTouchingThem) {
  EXPECT_THAT(VariantClear(nullptr), IsStatus(E_INVALIDARG));
  VARIANT v;
  VariantInit(&v);
  // A refused type must still be in v afterwards.
  v.vt = 0x4000;
  EXPECT_THAT(VariantClear(&v), IsStatus(DISP_E_TYPEMISMATCH));
  EXPECT_EQ(v.vt, 0x4000);
}

}  // namespace
