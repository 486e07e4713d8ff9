#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "client/SyncClient.h"

namespace {
// A zeroed transfer buffer of cbLen bytes; never a null pointer, even for 0 bytes.
std::unique_ptr<std::uint8_t[]> TransferBuffer(ULONG cbLen) { return std::make_unique<std::uint8_t[]>(cbLen); }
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
  auto buffer = TransferBuffer(cbLen);
  ULONG count = cbLen;
  HRESULT hr = Read(netId, nPort, indexGroup, indexOffset, &count, buffer.get());
  if (hr != S_OK) return hr;
  if (count < 1) return E_FAIL;
  *pValue = buffer[0] == '1';
  return S_OK;
}

HRESULT CSyncClient::ReadInt(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen,
                             LONG* pValue) {
  auto buffer = TransferBuffer(cbLen);
  ULONG count = cbLen;
  HRESULT hr = Read(netId, nPort, indexGroup, indexOffset, &count, buffer.get());
  if (hr != S_OK) return hr;
  if (count < 2) return E_FAIL;
  // The reverse of WriteInt: high byte, then low byte, as hexadecimal text.
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x%02x", buffer[1], buffer[0]);
  *pValue = static_cast<LONG>(std::strtol(text, nullptr, 16));
  return S_OK;
}

HRESULT CSyncClient::ReadString(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen,
                                CString* pValue) {
  auto buffer = TransferBuffer(cbLen);
  ULONG count = cbLen;
  HRESULT hr = Read(netId, nPort, indexGroup, indexOffset, &count, buffer.get());
  if (hr != S_OK) return hr;
  const auto* characters = reinterpret_cast<const char*>(buffer.get());
  const void* zero = std::memchr(characters, '\0', count);
  *pValue = CString(characters, static_cast<int>(zero ? static_cast<const char*>(zero) - characters : count));
  return S_OK;
}
