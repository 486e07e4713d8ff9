// The client of the device service. One object owns one connector, one serializer and one
// reader for its whole life; it belongs to the thread that created it.
//
// Calling order: construct, Connect, test m_bConnected, any number of requests, destroy.
// Component failures are thrown as _com_error inside; Read and Write turn those of their
// request phases into the statuses below, the typed operations return them unchanged.
#pragma once

#include <cstdint>

#include "CString.h"
#include "ComTypes.h"
#include "Connector.h"
#include "Reader.h"
#include "Serializer.h"

namespace client {

class CSyncClient {
 public:
  // Initialises COM for the calling thread and creates the three components; a component
  // that cannot be created leaves its member null and shows up at its first use.
  CSyncClient();
  // Releases the components and uninitialises COM. Never throws.
  ~CSyncClient();
  CSyncClient(const CSyncClient&) = delete;
  CSyncClient& operator=(const CSyncClient&) = delete;

  // Points the connector at url and reaches it. Returns the connector's success status;
  // every failure throws _com_error and leaves m_bConnected as it was.
  HRESULT Connect(const char* url);

  // Reads *cbLen bytes into pData. S_OK with *cbLen the count delivered; E_POINTER for a
  // null argument; E_SERVICE_FAULT for a fault (or a failure while the action is set);
  // E_REQUEST_FAILED when the exchange fails; E_RESPONSE_FAILED (*cbLen 0) for a response
  // that cannot be read; E_FAIL (*cbLen 0) for more bytes than asked. pData is written only
  // on success. A failing preparation throws _com_error.
  HRESULT Read(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG* cbLen, std::uint8_t* pData);

  // Writes cbLen bytes of pData. S_OK; E_FAIL for a fault; E_REQUEST_FAILED when the action,
  // the request or the exchange fails; E_RESPONSE_FAILED when the response cannot be read.
  // E_INVALIDARG, and nothing sent, for a null pData with a non-zero cbLen. A failing
  // preparation throws _com_error.
  HRESULT Write(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen,
                const std::uint8_t* pData);

  // Typed transfers of one variable of cbLen bytes: a Boolean is "1" or "0", an integer is
  // unsigned 16-bit low byte first, a text is a field of cbLen characters padded with zero
  // bytes. A failing Read leaves the result as it was.
  HRESULT ReadBool(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen, bool* pValue);
  HRESULT ReadInt(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen, LONG* pValue);
  HRESULT ReadString(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen, CString* pValue);
  HRESULT WriteBool(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen, bool value);
  // E_INVALIDARG, and nothing sent, for a value whose bytes do not fit in cbLen bytes.
  HRESULT WriteInt(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen, LONG value);
  HRESULT WriteString(const char* netId, ULONG nPort, ULONG indexGroup, ULONG indexOffset, ULONG cbLen, CString value);

  // Sets the scheme and host of the message namespace and action URIs for every client of
  // the process (the build setting until then). Takes effect only before the first request
  // of the process, whose texts are made once; call it at start, before any client exists.
  static void SetNamespaceBase(const char* base);

  // 0-9, a-f, A-F give their value; every other character gives 0.
  std::uint8_t HexDigitValue(char digit) const;

  IConnectorPtr m_pConnector;
  ISerializerPtr m_pSerializer;
  IReaderPtr m_pReader;
  BOOL m_bConnected;
};

}  // namespace client
