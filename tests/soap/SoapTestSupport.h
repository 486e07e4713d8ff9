// Helpers of the SOAP component tests: components from the platform's factories, streams
// holding given bytes, and the bytes a stream holds.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Connector.h"
#include "Factories.h"
#include "MemoryStream.h"
#include "Reader.h"
#include "Serializer.h"
#include "StatusMatcher.h"

namespace soaptest {

template <class I>
_com_ptr_t<I> Make(HRESULT (*factory)(REFIID, void**)) {
  I* raw = nullptr;
  EXPECT_THAT(factory(I::kIID, reinterpret_cast<void**>(&raw)), testsupport::IsStatus(S_OK));
  _com_ptr_t<I> made;
  made.Attach(raw);
  return made;
}

inline IByteStreamPtr StreamOf(const std::string& bytes) {
  IByteStreamPtr stream;
  stream.Attach(soap::MemoryStream::Create());
  EXPECT_THAT(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size())), testsupport::IsStatus(S_OK));
  return stream;
}

inline std::string BytesOf(IByteStream* stream) {
  const char* data = nullptr;
  ULONG size = 0;
  EXPECT_THAT(stream->View(&data, &size), testsupport::IsStatus(S_OK));
  return std::string(data, size);
}

inline _variant_t Holding(IByteStream* stream) { return _variant_t(static_cast<IUnknown*>(stream)); }

// The tables of cases here are parameterized suites whose row type starts with a `name`:
// letters, digits and underscores, unique in its table (gtest refuses to register a table
// that breaks either). RowName names each test after its row, as the last argument of
// INSTANTIATE_TEST_SUITE_P; the row type's PrintTo, beside it, prints the same name where
// gtest shows the parameter, in the test list and in a failure.
struct RowName {
  template <class Row>
  std::string operator()(const testing::TestParamInfo<Row>& info) const {
    return info.param.name;
  }
};

}  // namespace soaptest
