#include <string>

#include "client/Base64.h"
#include "client/ServiceTexts.h"
#include "client/SyncClient.h"

HRESULT CSyncClient::Write(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen,
                           const std::uint8_t* pData) {
  // There are no cbLen bytes to read behind a null pointer; nothing is sent.
  if (!pData && cbLen != 0) return E_INVALIDARG;

  // Preparation: its failures are the caller's, after the texts are released.
  const NumberText port(nPort), group(indexGroup), offset(indexOffset);
  std::string bytes = cbLen != 0 ? std::string(reinterpret_cast<const char*>(pData), cbLen) : std::string();
  const _bstr_t payload(Base64Encode(std::move(bytes)));
  m_pConnector->Prepare();
  m_pSerializer->Prepare();

  // The action; a failure here is a request that could not be made.
  try {
    _variant_t action(ActionUri("Write").c_str());
    m_pConnector->SetProperty("SoapAction", action);
    action.Clear();
    m_pConnector->BeginMessage();
  } catch (...) {
    return E_REQUEST_FAILED;
  }

  // The request, where every failure counts, not only a component's.
  try {
    IByteStreamPtr requestStream = m_pConnector->RequestStream();
    _variant_t stream(static_cast<IUnknown*>(requestStream.GetInterfacePtr()));
    m_pSerializer->Init(stream);
    stream.Clear();
    requestStream.Release();
    m_pSerializer->BeginEnvelope("soap", "STANDARD", "");
    m_pSerializer->BeginBody("STANDARD");
    m_pSerializer->BeginElement("Write", MessageNamespaceUri().c_str(), "NONE", "q1");
    // The device identifier goes with the namespace argument "xsd:string"; there is no
    // cbLen element: the service counts the bytes of pData.
    const _bstr_t netIdText(netId), portText(port.text), groupText(group.text), offsetText(offset.text);
    const struct {
      const char* name;
      const char* namespaceUri;
      const _bstr_t* text;
    } parameters[] = {
        {"netId", "xsd:string", &netIdText}, {"nPort", "", &portText}, {"indexGroup", "", &groupText},
        {"indexOffset", "", &offsetText},    {"pData", "", &payload},
    };
    for (const auto& parameter : parameters) {
      m_pSerializer->BeginElement(parameter.name, parameter.namespaceUri, "NONE", "");
      m_pSerializer->WriteText(*parameter.text);
      m_pSerializer->EndElement();
    }
    m_pSerializer->EndElement();
    m_pSerializer->EndBody();
    m_pSerializer->EndEnvelope();
    // The exchange: on return the response is there to be read.
    m_pConnector->EndMessage();
  } catch (...) {
    return E_REQUEST_FAILED;
  }

  // The response: nothing of it but the fault is read.
  bool fault = false;
  try {
    IByteStreamPtr responseStream = m_pConnector->ResponseStream();
    _variant_t source(static_cast<IUnknown*>(responseStream.GetInterfacePtr()));
    m_pReader->Load(source, "");
    source.Clear();
    responseStream.Release();
    fault = m_pReader->Fault() != nullptr;
  } catch (...) {
    return E_RESPONSE_FAILED;
  }

  return fault ? E_FAIL : S_OK;
}
