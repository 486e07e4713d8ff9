#include "Factories.h"

#include "Guarded.h"
#include "HttpConnector.h"
#include "XmlReader.h"
#include "XmlSerializer.h"

namespace soap {

namespace {

// Hands out the riid interface of a new object and drops the creator's reference, so the
// caller holds the only one (or none, when the object does not offer riid).
template <class I>
HRESULT Hand(I* object, REFIID riid, void** ppv) {
  if (!object) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

}  // namespace

HRESULT CreateConnector(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return Guarded([&] { return Hand(HttpConnector::Create(), riid, ppv); });
}

HRESULT CreateSerializer(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return Guarded([&] { return Hand(XmlSerializer::Create(), riid, ppv); });
}

HRESULT CreateReader(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return Guarded([&] { return Hand(XmlReader::Create(), riid, ppv); });
}

}  // namespace soap
