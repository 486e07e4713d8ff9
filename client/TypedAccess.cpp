#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "SyncClient.h"

namespace client {

namespace {
// A zeroed transfer buffer of cbLen bytes; never a null pointer, even for 0 bytes.
std::unique_ptr<std::uint8_t[]> TransferBuffer(ULONG cbLen) { return std::make_unique<std::uint8_t[]>(cbLen); }

// The first steps that the typed reads share: a buffer of cbLen bytes and a count that starts
// at cbLen, one Read. On success the count holds the number of bytes delivered.
struct Transfer {
  std::unique_ptr<std::uint8_t[]> buffer;
  ULONG count;
  HRESULT hr;
};
Transfer ReadVariable(CSyncClient& client, const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset,
                      ULONG cbLen) {
  Transfer t{TransferBuffer(cbLen), cbLen, S_OK};
  t.hr = client.Read(netId, nPort, indexGroup, indexOffset, &t.count, t.buffer.get());
  return t;
}
}  // namespace

HRESULT CSyncClient::WriteBool(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen,
                               bool value) {
  auto payload = TransferBuffer(cbLen);
  if (cbLen > 0) payload[0] = value ? '1' : '0';
  return Write(netId, nPort, indexGroup, indexOffset, cbLen, payload.get());
}

HRESULT CSyncClient::WriteInt(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen,
                              LONG value) {
  auto buffer = TransferBuffer(cbLen);
  char digits[20];
  std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(value));
  std::string text(digits);
  // Leading digits cut off would put a value on the device that nobody wrote (65536 as 4096).
  if (text.size() > 2 * std::size_t{cbLen}) return E_INVALIDARG;
  text.insert(0, 2 * std::size_t{cbLen} - text.size(), '0');
  for (ULONG i = 0; i < cbLen; ++i)
    buffer[cbLen - 1 - i] = static_cast<std::uint8_t>(HexDigitValue(text[2 * i]) * 16 + HexDigitValue(text[2 * i + 1]));
  return Write(netId, nPort, indexGroup, indexOffset, cbLen, buffer.get());
}

HRESULT CSyncClient::WriteString(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen,
                                 CString value) {
  const char* characters = value;
  const std::size_t length = std::strlen(characters);
  auto payload = TransferBuffer(cbLen);
  std::memcpy(payload.get(), characters, length < cbLen ? length : cbLen);
  return Write(netId, nPort, indexGroup, indexOffset, cbLen, payload.get());
}

// The buffer starts zeroed and a short delivery is refused, so that no result is made of
// bytes that Read did not deliver.
HRESULT CSyncClient::ReadBool(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen,
                              bool* pValue) {
  const Transfer t = ReadVariable(*this, netId, nPort, indexGroup, indexOffset, cbLen);
  if (t.hr != S_OK) return t.hr;
  if (t.count < 1) return E_FAIL;
  *pValue = t.buffer[0] == '1';
  return S_OK;
}

HRESULT CSyncClient::ReadInt(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen,
                             LONG* pValue) {
  const Transfer t = ReadVariable(*this, netId, nPort, indexGroup, indexOffset, cbLen);
  if (t.hr != S_OK) return t.hr;
  if (t.count < 2) return E_FAIL;
  // The reverse of WriteInt: high byte, then low byte, as hexadecimal text.
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x%02x", t.buffer[1], t.buffer[0]);
  *pValue = static_cast<LONG>(std::strtol(text, nullptr, 16));
  return S_OK;
}

HRESULT CSyncClient::ReadString(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen,
                                CString* pValue) {
  const Transfer t = ReadVariable(*this, netId, nPort, indexGroup, indexOffset, cbLen);
  if (t.hr != S_OK) return t.hr;
  const auto* characters = reinterpret_cast<const char*>(t.buffer.get());
  const void* zero = std::memchr(characters, '\0', t.count);
  *pValue = CString(characters, static_cast<int>(zero ? static_cast<const char*>(zero) - characters : t.count));
  return S_OK;
}

}  // namespace client
