#include "SoapHandler.h"

#include <array>
#include <exception>
#include <new>
#include <optional>
#include <pugixml.hpp>
#include <span>

#include "CanonicalRequest.h"
#include "Decimal.h"
#include "RequestLogLine.h"
#include "SoapEnvelope.h"
#include "SoapFault.h"
#include "WireBase64.h"
#include "XmlCharacters.h"
#include "XmlDocumentCheck.h"
#include "XmlNames.h"
#include "XmlText.h"

namespace device {
namespace {

constexpr std::string_view kEnvelopeOpen =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
constexpr std::string_view kEnvelopeClose = "</soap:Body></soap:Envelope>";

using Fault = SoapFault;

SoapReply FaultReply(const Fault& fault, std::string operation) {
  SoapReply reply{500, std::string(kEnvelopeOpen), std::move(operation), {}};
  reply.body += "<soap:Fault><faultcode>";
  reply.body += fault.code;
  reply.body += "</faultcode><faultstring>";
  reply.body += EscapeXml(fault.message);
  reply.body += "</faultstring></soap:Fault>";
  reply.body += kEnvelopeClose;
  return reply;
}

// The answer of an operation without its content: "<q1:ReadResponse ...>" in the envelope,
// then its end tag and the envelope's.
std::string AnswerOpen(std::string_view operation, std::string_view namespaceBase) {
  std::string open(kEnvelopeOpen);
  open += "<q1:";
  open += operation;
  open += "Response xmlns:q1=\"";
  open += EscapeXml(namespaceBase);
  open += "/message/\">";
  return open;
}
std::string AnswerClose(std::string_view operation) {
  std::string close = "</q1:";
  close += operation;
  close += "Response>";
  close += kEnvelopeClose;
  return close;
}

std::string_view Unquoted(std::string_view action) {
  if (action.size() >= 2 && action.front() == '"' && action.back() == '"') return action.substr(1, action.size() - 2);
  return action;
}

// The parameters that Read and Write take, all of them, and which of them each one takes.
enum Parameter { kNetId, kPort, kIndexGroup, kIndexOffset, kCount, kData, kParameterCount };
constexpr std::array<std::string_view, kParameterCount> kParameterNames = {"netId",       "nPort", "indexGroup",
                                                                           "indexOffset", "cbLen", "pData"};
constexpr std::array<bool, kParameterCount> kReadTakes = {true, true, true, true, true, false};
constexpr std::array<bool, kParameterCount> kWriteTakes = {true, true, true, true, false, true};

}  // namespace

// The operation element of a parsed request and its parameters' elements: each one it takes
// exactly once, nothing else but whitespace and comments between them.
struct SoapHandler::Request {
  std::string_view operation;
  std::array<pugi::xml_node, kParameterCount> parameters{};

  // One pass over the children finds both kinds of fault; text is reported before any fault
  // of a parameter, whichever comes first in the document.
  Request(std::string_view operationName, bool isRead, pugi::xml_node element) : operation(operationName) {
    const std::array<bool, kParameterCount>& takes = isRead ? kReadTakes : kWriteTakes;
    std::optional<Fault> parameterFault;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
      const pugi::xml_node_type type = child.type();
      if (type == pugi::node_pcdata || type == pugi::node_cdata) RequireNoTextNode(child, type, operation);
      if (type != pugi::node_element || parameterFault) continue;
      try {
        Take(child, takes);
      } catch (Fault& fault) {
        parameterFault = std::move(fault);
      }
    }
    if (parameterFault) throw std::move(*parameterFault);
    for (std::size_t i = 0; i < kParameterCount; ++i) {
      if (takes[i] && !parameters[i]) {
        ClientFault("missing parameter " + std::string(kParameterNames[i]) + " in " + std::string(operation));
      }
    }
  }

  void Take(const pugi::xml_node& child, const std::array<bool, kParameterCount>& takes) {
    // Parameters usually have no prefix, and then nothing to look up.
    const std::string_view qualifiedName = child.name();
    if (!Prefix(qualifiedName).empty()) RequireDeclaredPrefix(child);
    const std::string_view name = LocalName(qualifiedName);
    std::size_t i = 0;
    while (i < kParameterCount && !(takes[i] && name == kParameterNames[i])) ++i;
    if (i == kParameterCount) ClientFault("unknown parameter " + Printable(name) + " in " + std::string(operation));
    if (parameters[i]) ClientFault("parameter " + std::string(name) + " appears twice in " + std::string(operation));
    parameters[i] = child;
  }

  // A view of the document's text when the parameter's text is one piece without references,
  // as it nearly always is; its pieces (text and CDATA sections, references decoded) joined in
  // scratch otherwise.
  std::string_view Text(Parameter which, std::string& scratch) const {
    const pugi::xml_node parameter = parameters[which];
    std::string_view text;
    std::size_t pieces = 0;
    bool joined = false;
    for (pugi::xml_node part = parameter.first_child(); part; part = part.next_sibling()) {
      const pugi::xml_node_type type = part.type();
      if (type == pugi::node_element) {
        ClientFault(std::string(kParameterNames[which]) + " holds an element (" + Printable(part.name()) +
                    "), not only text");
      }
      if (type != pugi::node_pcdata && type != pugi::node_cdata) continue;
      const std::string_view piece = part.value();
      const bool escaped = type == pugi::node_pcdata && piece.find('&') != std::string_view::npos;
      if (pieces == 0 && !escaped) {
        text = piece;
      } else {
        if (!joined) {
          scratch.assign(text);
          joined = true;
        }
        if (escaped) {
          AppendDecoded(scratch, piece);
        } else {
          scratch += piece;
        }
      }
      ++pieces;
    }
    return joined ? std::string_view(scratch) : text;
  }

  std::uint32_t Number(Parameter which) const {
    std::string scratch;
    const std::string_view text = Text(which, scratch);
    const std::optional<std::uint32_t> value = ParseXsdUnsignedInt(text);
    if (!value) {
      ClientFault(std::string(kParameterNames[which]) + " is not an unsigned 32-bit decimal number: \"" +
                  Printable(text, 32) + "\"");
    }
    return *value;
  }

  std::string_view NetId(std::string& scratch) const {
    const std::string_view netId = Text(kNetId, scratch);
    if (netId.size() > kMaxNetIdLength) {
      ClientFault("netId is longer than " + std::to_string(kMaxNetIdLength) + " bytes");
    }
    return netId;
  }

  // Read in the order of the operation's parameters, which decides which fault a request with
  // several bad ones gets. netId may view netIdScratch.
  TransferParameters Parameters(bool isRead, std::string& netIdScratch) const {
    TransferParameters taken;
    taken.netId = NetId(netIdScratch);
    taken.port = Number(kPort);
    taken.indexGroup = Number(kIndexGroup);
    taken.indexOffset = Number(kIndexOffset);
    if (isRead) {
      taken.count = Number(kCount);
    } else {
      std::string dataScratch;
      std::optional<std::string> bytes = DecodeBase64(Text(kData, dataScratch));
      if (!bytes) ClientFault("pData is not valid base64");
      taken.data = std::move(*bytes);
    }
    return taken;
  }
};

SoapHandler::SoapHandler(DeviceMemory& memory, std::string namespaceBase)
    : m_memory(memory),
      m_readAction(namespaceBase + "/action/VelmarSync.Read"),
      m_writeAction(namespaceBase + "/action/VelmarSync.Write"),
      m_readAnswerOpen(AnswerOpen("Read", namespaceBase) + "<ppData>"),
      m_readAnswerClose("</ppData>" + AnswerClose("Read")),
      m_writeAnswer(AnswerOpen("Write", namespaceBase) + AnswerClose("Write")) {}

namespace {

// Every failure as a fault: the handler never throws.
template <class Answer>
SoapReply Guarded(Answer answer) {
  try {
    return answer();
  } catch (const Fault& fault) {
    return FaultReply(fault, "");
  } catch (const std::bad_alloc&) {
    return FaultReply(Fault{"soap:Server", "out of memory"}, "");
  } catch (const std::exception& e) {
    return FaultReply(Fault{"soap:Server", std::string("internal error: ") + e.what()}, "");
  }
}

}  // namespace

SoapReply SoapHandler::Handle(std::string_view body, std::string_view soapAction) const {
  return Guarded([&] { return Dispatch(body, soapAction, true); });
}

SoapReply SoapHandler::HandleWithoutShortcut(std::string_view body, std::string_view soapAction) const {
  return Guarded([&] { return Dispatch(body, soapAction, false); });
}

SoapReply SoapHandler::PlayedFault() {
  return FaultReply(Fault{"soap:Server", "fault played by the device (--fault-rate)"}, "");
}

SoapReply SoapHandler::Dispatch(std::string_view body, std::string_view soapAction, bool shortcut) const {
  // A mismatched action is left to the full reading, which has the fault for it.
  if (shortcut) {
    const std::optional<CanonicalRequest> canonical = MatchCanonicalRequest(body);
    if (canonical && !NamesOtherOperation(soapAction, canonical->isRead)) {
      return Serve(canonical->isRead, canonical->parameters);
    }
  }
  // The bytes first: pugixml takes any byte as text, so UTF-8 and XML's characters are checked
  // before it sees them.
  if (auto fault = FindCharacterFault(body)) ClientFault(std::move(*fault));
  pugi::xml_document document;
  // pugixml expands no entities and fetches nothing; what it lets through that XML does not
  // (a DTD, processing instructions, text or a second element beside the root, references XML
  // does not define) is kept in the tree by these options and refused by the check after it.
  const pugi::xml_parse_result parsed =
      document.load_buffer(body.data(), body.size(), kRequestParseOptions, pugi::encoding_utf8);
  if (!parsed) {
    ClientFault(std::string("malformed XML: ") + parsed.description() + " at offset " + std::to_string(parsed.offset));
  }
  if (auto fault = FindDocumentFault(document, body)) ClientFault(std::move(*fault));
  const pugi::xml_node soapBody = OpenEnvelope(document);
  // One pass over the Body: its text is refused first, wherever it stands, then a Body
  // without an operation or with a second element.
  pugi::xml_node operationElement, secondElement;
  for (pugi::xml_node child = soapBody.first_child(); child; child = child.next_sibling()) {
    const pugi::xml_node_type type = child.type();
    RequireNoTextNode(child, type, "the Body");
    if (type != pugi::node_element || secondElement) continue;
    (operationElement ? secondElement : operationElement) = child;
  }
  if (!operationElement) ClientFault("the Body holds no operation");
  if (secondElement) {
    ClientFault("the Body holds more than one element: " + Printable(operationElement.name()) + " and " +
                Printable(secondElement.name()));
  }
  // The operation goes by its local name: the namespace of the messages depends on a base
  // that clients are free to configure, and a mismatch shows in the SOAPAction instead.
  RequireDeclaredPrefix(operationElement);
  const std::string_view operation = LocalName(operationElement.name());
  const bool isRead = operation == "Read";
  if (!isRead && operation != "Write") ClientFault("unknown operation " + Printable(operation));
  const Request request(operation, isRead, operationElement);

  if (NamesOtherOperation(soapAction, isRead)) {
    ClientFault("SOAPAction " + Printable(Unquoted(soapAction), 128) + " does not match operation " +
                std::string(request.operation));
  }
  std::string netIdScratch;
  std::optional<TransferParameters> parameters;
  try {
    parameters = request.Parameters(isRead, netIdScratch);
  } catch (const Fault& fault) {
    return FaultReply(fault, std::string(request.operation));
  }
  return Serve(isRead, *parameters);
}

// A SOAPAction is optional, but one of ours that names the other operation is a client's
// mistake worth reporting rather than silently serving the body.
bool SoapHandler::NamesOtherOperation(std::string_view soapAction, bool isRead) const {
  return Unquoted(soapAction) == (isRead ? m_writeAction : m_readAction);
}

SoapReply SoapHandler::Serve(bool isRead, const TransferParameters& parameters) const {
  LoggedAddress address;
  try {
    return isRead ? Read(parameters, address) : Write(parameters, address);
  } catch (const Fault& fault) {
    SoapReply reply = FaultReply(fault, isRead ? "Read" : "Write");
    reply.address = std::move(address);
    return reply;
  }
}

namespace {

void CheckCount(std::uint64_t count) {
  if (count > kMaxTransferBytes) {
    ClientFault("count " + std::to_string(count) + " is over the limit of " + std::to_string(kMaxTransferBytes) +
                " bytes");
  }
}

void CheckStatus(MemoryStatus status, const MemoryAddress& at, std::uint64_t count, const DeviceMemory& memory) {
  const MemoryLayout& layout = memory.Layout();
  switch (status) {
    case MemoryStatus::kOk:
      return;
    case MemoryStatus::kUnknownPort:
      ClientFault("unknown port " + std::to_string(at.port));
    case MemoryStatus::kPastTheEnd:
      ClientFault("range " + std::to_string(at.indexOffset) + "+" + std::to_string(count) +
                  " is past the end of memory (" + std::to_string(layout.blockSize) + " bytes)");
    case MemoryStatus::kOutOfBlocks:
      throw Fault{"soap:Server",
                  "memory block limit of " + std::to_string(layout.maxBlocks) + " reached (--max-blocks)"};
    case MemoryStatus::kWritesHeld:
      throw Fault{"soap:Server", "write not taken: " + memory.HoldReason()};
  }
  throw Fault{"soap:Server", "internal error: unknown memory status"};
}

}  // namespace

SoapReply SoapHandler::Read(const TransferParameters& parameters, LoggedAddress& address) const {
  const MemoryAddress at{parameters.netId, parameters.port, parameters.indexGroup, parameters.indexOffset};
  const std::uint32_t count = parameters.count;
  address = LoggedAddress::Of(at.netId, at.port, at.indexGroup, at.indexOffset, count);
  CheckCount(count);
  // Reads of up to a few KiB, the usual ones, need no allocation for their bytes.
  std::array<char, 4096> small;
  std::string large;
  if (count > small.size()) large.resize(count);
  const std::span<char> bytes = count > small.size() ? std::span<char>(large) : std::span<char>(small).first(count);
  CheckStatus(m_memory.Read(at, bytes), at, count, m_memory);
  SoapReply reply{200, {}, "Read", std::move(address)};
  reply.body.reserve(m_readAnswerOpen.size() + Base64Length(count) + m_readAnswerClose.size());
  reply.body += m_readAnswerOpen;
  AppendBase64(reply.body, std::string_view(bytes.data(), bytes.size()));
  reply.body += m_readAnswerClose;
  return reply;
}

SoapReply SoapHandler::Write(const TransferParameters& parameters, LoggedAddress& address) const {
  const MemoryAddress at{parameters.netId, parameters.port, parameters.indexGroup, parameters.indexOffset};
  const std::string& bytes = parameters.data;
  address = LoggedAddress::Of(at.netId, at.port, at.indexGroup, at.indexOffset, bytes.size());
  CheckCount(bytes.size());
  CheckStatus(m_memory.Write(at, bytes), at, bytes.size(), m_memory);
  return SoapReply{200, m_writeAnswer, "Write", std::move(address)};
}

}  // namespace device
