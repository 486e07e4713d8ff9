// quendal-device's request handling on arbitrary bodies: whatever arrives, the answer is a
// 200 with an envelope or a 500 with a SOAP fault, and its body is well-formed XML that a
// client can read. The first byte of an input picks the SOAPAction header, the rest is the
// body, so the mutator reaches both operations from the seeds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "DeviceMemory.h"
#include "SoapHandler.h"

namespace {

constexpr const char* kBase = "http://velmar.example";
const std::string kActions[] = {"", "\"http://velmar.example/action/VelmarSync.Read\"",
                                "\"http://velmar.example/action/VelmarSync.Write\"",
                                "http://velmar.example/action/VelmarSync.Read", "\"urn:other\""};

[[noreturn]] void Fail(const char* what, const device::SoapReply& reply) {
  std::fprintf(stderr, "SoapHandler: %s (status %u)\n%.*s\n", what, reply.status,
               static_cast<int>(reply.body.size() > 2000 ? 2000 : reply.body.size()), reply.body.data());
  std::abort();
}

// Local names: the answer's prefixes are the device's choice.
std::string_view Local(const char* name) {
  std::string_view n(name);
  const std::size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node Child(pugi::xml_node parent, std::string_view local) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && Local(c.name()) == local) return c;
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& action = kActions[data[0] % std::size(kActions)];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  // Fresh memory for each input keeps a run reproducible; a small block cap bounds it.
  device::MemoryLayout layout;
  layout.maxBlocks = 8;
  device::DeviceMemory memory(layout);
  const device::SoapHandler handler(memory, kBase);
  const device::SoapReply reply = handler.Handle(body, action);

  if (reply.status != 200 && reply.status != 500) Fail("status other than 200 or 500", reply);
  pugi::xml_document document;
  if (!document.load_buffer(reply.body.data(), reply.body.size(), pugi::parse_default | pugi::parse_declaration))
    Fail("answer is not well-formed XML", reply);
  const pugi::xml_node envelope = document.document_element();
  const pugi::xml_node soapBody = Child(envelope, "Body");
  if (Local(envelope.name()) != "Envelope" || !soapBody) Fail("answer is not an envelope with a body", reply);
  const pugi::xml_node fault = Child(soapBody, "Fault");
  if ((reply.status == 500) != static_cast<bool>(fault)) Fail("fault and status 500 disagree", reply);
  if (fault && std::string_view(Child(fault, "faultstring").text().get()).empty())
    Fail("fault without a faultstring", reply);
  if (reply.status == 200 && reply.operation != "Read" && reply.operation != "Write")
    Fail("success without an operation", reply);
  return 0;
}
