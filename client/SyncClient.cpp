#include "SyncClient.h"

#include "ComRuntime.h"
#include "ComponentIds.h"
#include "HexDigits.h"
#include "PlatformClasses.h"
#include "ServiceTexts.h"

namespace client {

namespace {

// The context allows a local server, so the object may have to be started (OleRun) before
// it answers for its interface. A failure at any step leaves member null; the IUnknown is
// released whatever happened.
template <class I>
void CreateComponent(REFCLSID clsid, _com_ptr_t<I>& member) {
  IUnknown* unknown = nullptr;
  HRESULT hr =
      CoCreateInstance(clsid, nullptr, CLSCTX_SERVER_AND_HANDLER, IID_IUnknown, reinterpret_cast<void**>(&unknown));
  if (SUCCEEDED(hr)) hr = OleRun(unknown);
  if (SUCCEEDED(hr)) hr = member.QueryFrom(unknown);
  if (unknown) unknown->Release();
}

}  // namespace

CSyncClient::CSyncClient() : m_pConnector(nullptr), m_pSerializer(nullptr), m_pReader(nullptr) {
  platform::RegisterPlatformClasses();
  CoInitialize(nullptr);
  // The creation statuses are not kept: a missing component fails its first call instead.
  CreateComponent(CLSID_Connector, m_pConnector);
  CreateComponent(CLSID_Serializer, m_pSerializer);
  CreateComponent(CLSID_Reader, m_pReader);
  m_bConnected = false;
}

CSyncClient::~CSyncClient() {
  if (m_pConnector) m_pConnector.Release();
  if (m_pSerializer) m_pSerializer.Release();
  if (m_pReader) m_pReader.Release();
  CoUninitialize();
}

HRESULT CSyncClient::Connect(const char* url) {
  m_pConnector->Prepare();
  m_pConnector->SetProperty(kPropertyEndPointUrl, _variant_t(url));
  HRESULT hr = m_pConnector->Connect();
  m_bConnected = true;
  return hr;
}

void CSyncClient::SetNamespaceBase(const char* base) { ProcessNamespaceBase() = base; }

std::uint8_t CSyncClient::HexDigitValue(char digit) const {
  const int value = text::HexValue(digit);
  return static_cast<std::uint8_t>(value < 0 ? 0 : value);
}

}  // namespace client
