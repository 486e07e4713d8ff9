/*
 * Asks two sources in turn, the connector's error property and then the reader's fault, each in
 * its own try so that a throw from the first still leaves the second to be asked.
 */
#include "FailureReason.h"

#include <exception>

#include "Utf.h"

namespace client {

std::string FailureReason(CSyncClient& client, HRESULT status) {
  try {
    if (client.m_pConnector) {
      const _variant_t text = client.m_pConnector->GetProperty(kPropertyErrorText);
      // A null or empty text counts as none and falls through to the fault.
      if (text.vt == VT_BSTR && text.bstrVal && *text.bstrVal) return BstrToUtf8(text.bstrVal);
    }
  } catch (const _com_error&) {
    // A connector without the property tells nothing; the fault may still.
  }
  // E_FAIL also comes from a Read given more bytes than asked; no fault is found then, and the
  // result is empty.
  if (status != E_SERVICE_FAULT && status != E_FAIL) return {};
  try {
    if (!client.m_pReader) return {};
    IXMLDOMNodePtr fault = client.m_pReader->Fault();
    if (!fault) return {};
    IXMLDOMNodePtr faultString = fault->ChildElement("faultstring");
    if (!faultString) return {};
    const _bstr_t text = faultString->Gettext();
    return BstrToUtf8(text.GetBSTR());
  } catch (const std::exception&) {
    // _com_error does not derive from std::exception, so each needs its own handler.
    return {};
  } catch (const _com_error&) {
    return {};
  }
}

}  // namespace client
