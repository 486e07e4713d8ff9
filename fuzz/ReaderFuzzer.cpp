// The reader on arbitrary response bytes: Load, Fault, ResultNode and the nodes' text never
// crash or report, a load's status and its flag agree, a failed load answers no query, a
// node outlives its reader, and every component object is gone after each input. The parse
// that leaves a long text out (here any text) gives what a parse of all the bytes gives, and
// the widening of the bytes into a BSTR gives what the plain conversion gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "Factories.h"
#include "LiveObject.h"
#include "MemoryStream.h"
#include "Reader.h"
#include "ResponseParser.h"
#include "Utf.h"

namespace {

[[noreturn]] void Fail(const char* what, long value) {
  std::fprintf(stderr, "reader: %s (0x%lx)\n", what, value);
  std::abort();
}

// The whole text of a node, as the client takes it; also read twice to see it is stable.
void ReadText(IXMLDOMNode* node) {
  BSTR first = nullptr, second = nullptr;
  const HRESULT hr = node->raw_get_text(&first);
  if (FAILED(hr)) Fail("get_text failed on a node the reader handed out", hr);
  if (FAILED(node->raw_get_text(&second)) || SysStringLen(first) != SysStringLen(second))
    Fail("get_text differs between two calls", SysStringLen(first));
  SysFreeString(first);
  SysFreeString(second);
}

// Every node's type, name, value (the left-out text for its node) and attributes, in document
// order, walked without recursion.
std::string Describe(const pugi::xml_document& document, const soap::LeftOutText& leftOut = {}) {
  std::string out;
  pugi::xml_node node = document.first_child();
  while (node) {
    out += std::to_string(node.type()) + "<" + node.name() + ">[" + std::string(soap::ValueOf(node, leftOut)) + "]";
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
      out += std::string(" ") + a.name() + "=[" + a.value() + "]";
    if (node.first_child()) {
      out += "{";
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) {
      out += "}";
      node = node.parent();
    }
    if (node) node = node.next_sibling();
  }
  return out;
}

void CompareParses(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  soap::ResponseParserRoom allBuffer, cutBuffer;
  pugi::xml_document all, cut;
  const pugi::xml_parse_result whole =
      soap::ParseResponse(bytes, allBuffer, all, std::numeric_limits<std::size_t>::max());
  soap::LeftOutText leftOut;
  const pugi::xml_parse_result shortcut = soap::ParseResponse(bytes, cutBuffer, cut, 1, &leftOut);
  if (shortcut.status != whole.status) Fail("the parse without the long text has another status", shortcut.status);
  if (Describe(cut, leftOut) != Describe(all)) Fail("the parse without the long text gives another document", 0);
  if (leftOut.node && (std::strlen(leftOut.node.value()) != 1 || leftOut.node.value()[0] != leftOut.text[0]))
    Fail("the left-out text's node holds more than its first character", static_cast<long>(leftOut.text.size()));
}

// The BSTR a node's text becomes, widened in blocks where it is ASCII, is the plain
// conversion's, whatever the bytes and wherever a byte beyond ASCII falls.
void CompareWidening(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  BSTR fast = Utf8ToBstr(bytes);
  if (!fast) Fail("Utf8ToBstr ran out of memory", static_cast<long>(size));
  const bool same = BstrView(fast) == Utf8ToWide(bytes);
  SysFreeString(fast);
  if (!same) Fail("Utf8ToBstr differs from Utf8ToWide", static_cast<long>(size));
}

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  IReader* reader = nullptr;
  if (FAILED(soap::CreateReader(IID_IReader, reinterpret_cast<void**>(&reader))) || !reader) Fail("CreateReader", 0);
  IByteStream* stream = soap::MemoryStream::Create();
  if (FAILED(stream->Write(data, static_cast<ULONG>(size)))) Fail("stream write", static_cast<long>(size));

  VARIANT source;
  VariantInit(&source);
  source.vt = VT_UNKNOWN;
  source.punkVal = stream;  // borrowed: the stream keeps its own reference until the end
  VARIANT_BOOL loaded = VARIANT_TRUE;
  const HRESULT hr = reader->raw_Load(source, nullptr, &loaded);
  if (SUCCEEDED(hr) != (loaded == VARIANT_TRUE)) Fail("Load's status and flag disagree", hr);

  IXMLDOMNode* fault = nullptr;
  IXMLDOMNode* result = nullptr;
  const HRESULT faultHr = reader->raw_Fault(&fault);
  const HRESULT resultHr = reader->raw_ResultNode(&result);
  if (FAILED(hr)) {
    if (SUCCEEDED(faultHr) || SUCCEEDED(resultHr) || fault || result) Fail("a failed load still answers", hr);
  } else {
    if (FAILED(faultHr)) Fail("Fault failed after a successful load", faultHr);
    if (FAILED(resultHr)) Fail("ResultNode failed after a successful load", resultHr);
  }
  // The nodes share the document: they must stay readable after the reader and the stream go.
  reader->Release();
  stream->Release();
  for (IXMLDOMNode* node : {fault, result}) {
    if (!node) continue;
    ReadText(node);
    node->Release();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t before = LiveObject::Count();
  FuzzOne(data, size);
  CompareParses(data, size);
  CompareWidening(data, size);
  if (LiveObject::Count() != before) Fail("component objects left alive", static_cast<long>(LiveObject::Count()));
  return 0;
}
