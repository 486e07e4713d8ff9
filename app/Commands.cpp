// The commands Read and Write of the main dialog. The three variables lie back to back in
// one block of the device's memory: a Boolean, an Integer and a String.
#include <string>

#include "CodePage.h"
#include "ComSupport.h"
#include "FailureReason.h"
#include "MaskedUrl.h"
#include "Printable.h"
#include "QuendalDlg.h"
#include "SyncClient.h"

namespace {

constexpr ULONG kPort = 801;
constexpr ULONG kIndexGroup = 16416;
constexpr ULONG kBooleanOffset = 0, kBooleanLength = 1;
constexpr ULONG kIntegerOffset = 1, kIntegerLength = 2;
constexpr ULONG kStringOffset = 3, kStringLength = 81;

constexpr const char* kErrorText = "Error";

// Connect and its flag as one outcome; a _com_error is a failed connection like any other.
// status is what Connect said, E_FAIL when it returned success but did not connect. A CA
// file, when there is one, is trusted from the first exchange on.
bool Connected(client::CSyncClient& client, const char* url, const char* caFile, HRESULT& status) {
  try {
    if (*caFile) client.m_pConnector->SetProperty(kPropertyCaFile, _variant_t(caFile));
    status = client.Connect(url);
    if (client.m_bConnected) return true;
    if (SUCCEEDED(status)) status = E_FAIL;
    return false;
  } catch (const _com_error& e) {
    status = e.Error();
    return false;
  }
}

// A transfer succeeds when its status is 0 and nothing was thrown; status is what it
// returned or threw.
template <class Transfer>
bool Succeeded(Transfer transfer, HRESULT& status) {
  try {
    status = transfer();
    return status == S_OK;
  } catch (const _com_error& e) {
    status = e.Error();
    return false;
  }
}

// What the "Error" box keeps a click away: the reason libcurl or the service gave, first,
// since it is what the user opens the details for; then the transfer that failed, its status
// and where it went. The reason comes from the service: a line break in it would forge a line
// of the details; the endpoint's password is the user's secret.
std::string Details(client::CSyncClient& client, const char* transfer, HRESULT status, const char* url) {
  const std::string reason = client::FailureReason(client, status);
  std::string details = reason.empty() ? std::string() : "Reason: " + Utf8ToAnsi(text::Printable(reason)) + "\n";
  details += std::string("Transfer: ") + transfer + "\nStatus: " + _com_error(status).ErrorMessage() +
             "\nEndpoint: " + Utf8ToAnsi(text::MaskedUrl(url ? url : ""));
  return details;
}

// The box of a failed transfer, modal to the dialog.
void ShowFailure(CQuendalDlg& dlg, client::CSyncClient& client, const char* transfer, HRESULT status) {
  dlg.MessageBoxWithDetails(kErrorText, Details(client, transfer, status, dlg.m_pszEndpointUrl).c_str());
}

}  // namespace

void CQuendalDlg::OnRead() {
  client::CSyncClient client;  // the command's own: nothing of a connection carries over to the next
  HRESULT hr = S_OK;
  if (!Connected(client, m_pszEndpointUrl, m_pszCaFile, hr)) {
    ShowFailure(*this, client, "Connect", hr);
    return;
  }
  bool bValue = false;
  LONG nValue = 0;
  CString strValue;
  // The first transfer that fails ends the command, and the controls keep what they showed.
  if (!Succeeded(
          [&] { return client.ReadBool(m_pszNetId, kPort, kIndexGroup, kBooleanOffset, kBooleanLength, &bValue); },
          hr)) {
    ShowFailure(*this, client, "Boolean", hr);
    return;
  }
  m_bBoolean = bValue ? 1 : 0;
  if (!Succeeded(
          [&] { return client.ReadInt(m_pszNetId, kPort, kIndexGroup, kIntegerOffset, kIntegerLength, &nValue); },
          hr)) {
    ShowFailure(*this, client, "Integer", hr);
    return;
  }
  m_nInteger = nValue;
  if (!Succeeded(
          [&] { return client.ReadString(m_pszNetId, kPort, kIndexGroup, kStringOffset, kStringLength, &strValue); },
          hr)) {
    ShowFailure(*this, client, "String", hr);
    return;
  }
  m_strString = strValue;
  UpdateData(FALSE);  // only now, with all three read, do the controls show them
}

void CQuendalDlg::OnWrite() {
  client::CSyncClient client;  // the command's own: nothing of a connection carries over to the next
  HRESULT hr = S_OK;
  if (!Connected(client, m_pszEndpointUrl, m_pszCaFile, hr)) {  // the controls are not read
    ShowFailure(*this, client, "Connect", hr);
    return;
  }
  // A refused Integer box has already had its prompt; writing m_nInteger now would send a
  // value the user did not ask for, so the command ends here.
  if (!UpdateData(TRUE)) return;
  // Each failure has its box, and the next transfer still runs.
  if (!Succeeded(
          [&] {
            return client.WriteBool(m_pszNetId, kPort, kIndexGroup, kBooleanOffset, kBooleanLength, m_bBoolean == 1);
          },
          hr)) {
    ShowFailure(*this, client, "Boolean", hr);
  }
  if (!Succeeded(
          [&] { return client.WriteInt(m_pszNetId, kPort, kIndexGroup, kIntegerOffset, kIntegerLength, m_nInteger); },
          hr)) {
    ShowFailure(*this, client, "Integer", hr);
  }
  if (!Succeeded(
          [&] { return client.WriteString(m_pszNetId, kPort, kIndexGroup, kStringOffset, kStringLength, m_strString); },
          hr)) {
    ShowFailure(*this, client, "String", hr);
  }
}
