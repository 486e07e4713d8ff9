#include <cstring>
#include <string>

#include "Base64.h"
#include "ServiceExchange.h"
#include "ServiceTexts.h"
#include "SyncClient.h"
#include "Utf.h"

namespace client {

namespace {

// Read sends its parameters unqualified and asks for a count of bytes. A failure to set the
// action is answered as a fault of the service; only a component's failure while the
// request is written becomes a status, running out of memory there is the caller's.
constexpr ServiceOperation kRead = {
    .name = "Read",
    .parameters = {{"netId", ""}, {"nPort", ""}, {"indexGroup", ""}, {"indexOffset", ""}, {"cbLen", ""}},
    .actionFailed = E_SERVICE_FAULT,
    .requestFailed = E_REQUEST_FAILED,
    .requestCatches = Caught::kComponentFailures,
    .responseFailed = E_RESPONSE_FAILED,
    .fault = E_SERVICE_FAULT,
};

}  // namespace

HRESULT CSyncClient::Read(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG* cbLen,
                          std::uint8_t* pData) {
  // Nothing is sent for a request that has nowhere to put its answer.
  if (!cbLen || !pData) return E_POINTER;

  const NumberText port(nPort), group(indexGroup), offset(indexOffset), count(*cbLen);
  const HRESULT status = ServiceExchange<kRead>::Run(
      *this, {netId ? netId : "", port.text, group.text, offset.text, count.text}, [&]() -> HRESULT {
        // An answer without a result node is one that cannot be read.
        IXMLDOMNodePtr result = m_pReader->ResultNode();
        if (!result) _com_issue_error(E_POINTER);
        // An absent text is an empty one.
        const _bstr_t text = result->Gettext();
        result.Release();
        // The text's 8-bit form decoded; more bytes than asked for would overrun the
        // caller's buffer and are not written. Bytes beyond those delivered are not written.
        const std::size_t decoded = Base64DecodeText(BstrView(text), pData, *cbLen);
        if (decoded == kDoesNotFit) {
          *cbLen = 0;
          return E_FAIL;
        }
        *cbLen = static_cast<ULONG>(decoded);
        return S_OK;
      });
  // A response that cannot be read delivers nothing; after a fault the count stays.
  if (status == kRead.responseFailed) *cbLen = 0;
  return status;
}

}  // namespace client
