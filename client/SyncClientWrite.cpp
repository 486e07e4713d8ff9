#include <string>

#include "Base64.h"
#include "ServiceExchange.h"
#include "ServiceTexts.h"
#include "SyncClient.h"

namespace client {

namespace {

// Write sends the device identifier with the namespace argument "xsd:string" and no count:
// the service counts the bytes of pData. Every failure after the preparation, of whatever
// kind, becomes a status; a fault is a plain failure.
constexpr ServiceOperation kWrite = {
    .name = "Write",
    .parameters = {{"netId", "xsd:string"}, {"nPort", ""}, {"indexGroup", ""}, {"indexOffset", ""}, {"pData", ""}},
    .actionFailed = E_REQUEST_FAILED,
    .requestFailed = E_REQUEST_FAILED,
    .requestCatches = Caught::kEverything,
    .responseFailed = E_RESPONSE_FAILED,
    .fault = E_FAIL,
};

}  // namespace

HRESULT CSyncClient::Write(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen,
                           const std::uint8_t* pData) {
  // There are no cbLen bytes to read behind a null pointer; nothing is sent.
  if (!pData && cbLen != 0) return E_INVALIDARG;

  // The payload is made before the preparation: a failure to make it is the caller's.
  const NumberText port(nPort), group(indexGroup), offset(indexOffset);
  // The text goes straight into the BSTR the serializer takes.
  const _bstr_t payload(Base64EncodeBstr(pData, cbLen), false);
  if (!payload.GetBSTR()) _com_issue_error(E_OUTOFMEMORY);
  // Nothing of the answer but the fault is read.
  return ServiceExchange<kWrite>::Run(*this, {netId, port.text, group.text, offset.text, payload}, [] { return S_OK; });
}

}  // namespace client
