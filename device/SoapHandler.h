// The device's SOAP service without the transport: one request body (and its SOAPAction
// header) in, the HTTP status and body of the answer out. Used by the HTTP server, the unit
// tests and the fuzzer alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "DeviceMemory.h"
#include "LoggedAddress.h"
#include "TransferParameters.h"
#include "WireBase64.h"

namespace device {

inline constexpr std::string_view kSoapContentType = "text/xml; charset=\"utf-8\"";
// The most bytes one Read may ask for or one Write may carry.
inline constexpr std::uint32_t kMaxTransferBytes = 1u << 20;
// The most a request body may hold: the base64 text of the largest Write and an allowance
// for the rest of its envelope (declarations, the other parameters, whitespace, and line
// breaks that some clients put into long base64 text: CRLF every 76 characters, 37 KiB).
inline constexpr std::size_t kEnvelopeAllowanceBytes = 64u << 10;
inline constexpr std::size_t kMaxRequestBodyBytes = Base64Length(kMaxTransferBytes) + kEnvelopeAllowanceBytes;
// A netId longer than this is refused: netIds are keys of the device's memory.
inline constexpr std::size_t kMaxNetIdLength = 256;

struct SoapReply {
  unsigned status = 200;  // 200, or 500 with a SOAP 1.1 fault in body
  std::string body;       // UTF-8 XML with its declaration
  std::string operation;  // "Read" or "Write" when the request named one, else empty (for the log)
  LoggedAddress address;  // where it read or wrote, once its parameters were read
};

class SoapHandler {
 public:
  // memory must outlive the handler. namespaceBase is the scheme and host of the message
  // namespace "<base>/message/" and the actions "<base>/action/VelmarSync.Read" and ".Write".
  SoapHandler(DeviceMemory& memory, std::string namespaceBase);

  // Thread-safe; never throws: every failure, internal ones included, is a fault.
  SoapReply Handle(std::string_view body, std::string_view soapAction) const;
  // The same answer, always by the full reading of the body: Handle takes a shortcut for the
  // requests our client sends, and this is what it is held equal to.
  SoapReply HandleWithoutShortcut(std::string_view body, std::string_view soapAction) const;

  // The SOAP fault the device plays with --fault-rate instead of handling a request: a
  // server fault whose faultstring says that it was played.
  static SoapReply PlayedFault();

 private:
  struct Request;
  SoapReply Dispatch(std::string_view body, std::string_view soapAction, bool shortcut) const;
  // Whether soapAction is ours and names the operation that the body does not.
  bool NamesOtherOperation(std::string_view soapAction, bool isRead) const;
  // The answer to parameters, a fault of the operation's own when it cannot be served.
  SoapReply Serve(bool isRead, const TransferParameters& parameters) const;
  // Each sets address as soon as the parameters give it, so that a fault after that is
  // logged with it too.
  SoapReply Read(const TransferParameters& parameters, LoggedAddress& address) const;
  SoapReply Write(const TransferParameters& parameters, LoggedAddress& address) const;

  DeviceMemory& m_memory;
  // What depends on the namespace is made once, not per request: the two actions, and the
  // answers' fixed text before and after the Read's data (a Write's answer is all fixed).
  const std::string m_readAction;
  const std::string m_writeAction;
  const std::string m_readAnswerOpen;
  const std::string m_readAnswerClose;
  const std::string m_writeAnswer;
};

}  // namespace device
