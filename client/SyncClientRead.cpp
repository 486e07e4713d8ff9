#include <cstring>
#include <iterator>
#include <string>

#include "client/Base64.h"
#include "client/ServiceTexts.h"
#include "client/SyncClient.h"

namespace {

// The texts that every Read passes unchanged, converted once for the process rather than
// at each request. Each is made where the request first needs it, so that a failure to
// make it ends the request as a failure of the same step would.
struct ActionProperty {
  const _bstr_t name{"SoapAction"};
  const _variant_t value{ActionUri("Read").c_str()};
};

const ActionProperty& ReadAction() {
  static const ActionProperty action;
  return action;
}

struct RequestTexts {
  const _bstr_t soap{"soap"}, standard{"STANDARD"}, none{"NONE"}, empty{""}, read{"Read"},
      messageNamespace{MessageNamespaceUri().c_str()}, q1{"q1"};
  const _bstr_t parameterNames[5] = {"netId", "nPort", "indexGroup", "indexOffset", "cbLen"};
};

const RequestTexts& ReadRequestTexts() {
  static const RequestTexts texts;
  return texts;
}

}  // namespace

HRESULT CSyncClient::Read(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG* cbLen,
                          std::uint8_t* pData) {
  // Nothing is sent for a request that has nowhere to put its answer.
  if (!cbLen || !pData) return E_POINTER;

  const NumberText port(nPort), group(indexGroup), offset(indexOffset), count(*cbLen);

  // The preparation: its failures are the caller's.
  m_pConnector->Prepare();
  m_pSerializer->Prepare();

  // The action. Any failure here is answered as a fault of the service.
  try {
    const ActionProperty& action = ReadAction();
    m_pConnector->SetProperty(action.name, action.value);
    m_pConnector->BeginMessage();
  } catch (...) {
    return E_SERVICE_FAULT;
  }

  // The request. Only component failures become a status here; running out of
  // memory while the texts are built goes to the caller.
  try {
    const RequestTexts& texts = ReadRequestTexts();
    // The VARIANT holds a reference of its own for the call; the stream is released after it.
    {
      IByteStreamPtr stream = m_pConnector->RequestStream();
      m_pSerializer->Init(_variant_t(static_cast<IUnknown*>(stream.GetInterfacePtr())));
    }
    m_pSerializer->BeginEnvelope(texts.soap, texts.standard, texts.empty);
    m_pSerializer->BeginBody(texts.standard);
    m_pSerializer->BeginElement(texts.read, texts.messageNamespace, texts.none, texts.q1);
    // The parameters are unqualified and in this order.
    const char* const values[] = {netId ? netId : "", port.text, group.text, offset.text, count.text};
    for (std::size_t i = 0; i < std::size(values); ++i) {
      m_pSerializer->BeginElement(texts.parameterNames[i], texts.empty, texts.none, texts.empty);
      m_pSerializer->WriteText(values[i]);
      m_pSerializer->EndElement();
    }
    m_pSerializer->EndElement();
    m_pSerializer->EndBody();
    m_pSerializer->EndEnvelope();
    // The exchange: on return the response is there to be read.
    m_pConnector->EndMessage();
  } catch (const _com_error&) {
    return E_REQUEST_FAILED;
  }

  // The response. A failure to read it delivers nothing.
  try {
    // What the load returns is not used: a response it cannot read fails it.
    {
      IByteStreamPtr stream = m_pConnector->ResponseStream();
      // The request texts exist: the request made them.
      m_pReader->Load(_variant_t(static_cast<IUnknown*>(stream.GetInterfacePtr())), ReadRequestTexts().empty);
    }
    // A fault is the service's answer, not a broken response: the count stays.
    if (IXMLDOMNodePtr fault = m_pReader->Fault()) return E_SERVICE_FAULT;
    // An answer without a result node is one that cannot be read.
    IXMLDOMNodePtr result = m_pReader->ResultNode();
    if (!result) _com_issue_error(E_POINTER);
    // An absent text is an empty one.
    std::string text = result->Gettext().Ansi();
    result.Release();
    std::string bytes = Base64Decode(std::move(text));
    // More bytes than asked for would overrun the caller's buffer.
    if (bytes.size() > *cbLen) {
      *cbLen = 0;
      return E_FAIL;
    }
    // Bytes beyond those delivered are not written.
    *cbLen = static_cast<ULONG>(bytes.size());
    std::memcpy(pData, bytes.data(), bytes.size());
    return S_OK;
  } catch (...) {
    *cbLen = 0;
    return E_RESPONSE_FAILED;
  }
}
