// The commands Read and Write of the main dialog. The three variables lie back to back in
// one block of the device's memory: a Boolean, an Integer and a String.
#include "ComSupport.h"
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
bool Connected(CSyncClient& client, const char* url) {
  try {
    client.Connect(url);
    return client.m_bConnected;
  } catch (const _com_error&) {
    return false;
  }
}

// A transfer succeeds when its status is 0 and nothing was thrown.
template <class Transfer>
bool Succeeded(Transfer transfer) {
  try {
    return transfer() == S_OK;
  } catch (const _com_error&) {
    return false;
  }
}

}  // namespace

void CQuendalDlg::OnRead() {
  CSyncClient client;  // the command's own: nothing of a connection carries over to the next
  if (!Connected(client, m_pszEndpointUrl)) {
    MessageBox(kErrorText);
    return;
  }
  bool bValue = false;
  LONG nValue = 0;
  CString strValue;
  // The first transfer that fails ends the command, and the controls keep what they showed.
  if (!Succeeded(
          [&] { return client.ReadBool(m_pszNetId, kPort, kIndexGroup, kBooleanOffset, kBooleanLength, &bValue); })) {
    MessageBox(kErrorText);
    return;
  }
  m_bBoolean = bValue ? 1 : 0;
  if (!Succeeded(
          [&] { return client.ReadInt(m_pszNetId, kPort, kIndexGroup, kIntegerOffset, kIntegerLength, &nValue); })) {
    MessageBox(kErrorText);
    return;
  }
  m_nInteger = nValue;
  if (!Succeeded(
          [&] { return client.ReadString(m_pszNetId, kPort, kIndexGroup, kStringOffset, kStringLength, &strValue); })) {
    MessageBox(kErrorText);
    return;
  }
  m_strString = strValue;
  UpdateData(FALSE);  // only now, with all three read, do the controls show them
}

void CQuendalDlg::OnWrite() {
  CSyncClient client;                          // the command's own: nothing of a connection carries over to the next
  if (!Connected(client, m_pszEndpointUrl)) {  // the controls are not read
    MessageBox(kErrorText);
    return;
  }
  // A refused Integer box has already had its prompt; writing m_nInteger now would send a
  // value the user did not ask for, so the command ends here.
  if (!UpdateData(TRUE)) return;
  // Each failure has its box, and the next transfer still runs.
  if (!Succeeded([&] {
        return client.WriteBool(m_pszNetId, kPort, kIndexGroup, kBooleanOffset, kBooleanLength, m_bBoolean == 1);
      })) {
    MessageBox(kErrorText);
  }
  if (!Succeeded([&] {
        return client.WriteInt(m_pszNetId, kPort, kIndexGroup, kIntegerOffset, kIntegerLength, m_nInteger);
      })) {
    MessageBox(kErrorText);
  }
  if (!Succeeded([&] {
        return client.WriteString(m_pszNetId, kPort, kIndexGroup, kStringOffset, kStringLength, m_strString);
      })) {
    MessageBox(kErrorText);
  }
}
