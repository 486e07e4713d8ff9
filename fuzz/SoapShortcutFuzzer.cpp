// quendal-device's shortcut for the requests our client sends, held equal to the full reading:
// each input is answered by Handle and by HandleWithoutShortcut, each on fresh memory of the
// same layout, and the two answers must agree in every field and the two memories byte for
// byte.
//
// Input: the first byte picks the SOAPAction (its value mod 5) and, with its top bit set, that
// the rest describes a canonical body to build; without it the rest is the body as it is. A
// description is read byte by byte (zeros once it runs out):
//   flags     bit 0 Read (else Write), bit 1 netId with the namespace argument, bits 2-4 all
//             set: the end tag of the other operation, bits 5-6 three: a namespace of its own
//   namespace (when its own) a length mod 8, then that many bytes
//   netId     a length (two bytes, mod 260), then that many bytes
//   numbers   nPort, indexGroup, indexOffset, and a Read's cbLen: a form byte and four bytes
//   data      (a Write) a length byte, then that many bytes, written as base64
//   edit      a kind (none, insert, drop, replace), a position (two bytes), a byte
// Text bytes are taken into 0x20..0x7F, a zero as "n": mostly what the shortcut takes, with
// the bounds of its byte classes one step away.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "DeviceMemory.h"
#include "SoapHandler.h"
#include "WireBase64.h"

namespace {

constexpr const char* kBase = "http://velmar.example";
const std::string kActions[] = {"", "\"http://velmar.example/action/VelmarSync.Read\"",
                                "\"http://velmar.example/action/VelmarSync.Write\"",
                                "http://velmar.example/action/VelmarSync.Read", "\"urn:other\""};

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  std::uint32_t Word() { return Byte() | static_cast<std::uint32_t>(Byte()) << 8; }
  std::uint32_t Long() { return Word() | Word() << 16; }
  char TextByte() {
    const std::uint8_t b = Byte();
    return b == 0 ? 'n' : static_cast<char>(0x20 + b % 0x60);
  }
  std::string Text(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += TextByte();
    return text;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

std::string Number(Input& in) {
  const std::uint8_t form = in.Byte();
  const std::uint32_t value = in.Long();
  switch (form % 8) {
    case 0:
      return std::to_string(value);
    case 1:
      return "801";
    case 2:
      return "4294967295";
    case 3:
      return "4294967296";
    case 4:
      return "0" + std::to_string(value);  // ten digits or eleven
    case 5:
      return std::to_string(value % 300);  // within a block, past its end, or the count limit
    case 6:
      return std::to_string(value % 4);
    default:
      return std::to_string(1048570 + value % 8);
  }
}

std::string CanonicalBody(Input& in) {
  const std::uint8_t flags = in.Byte();
  const bool isRead = flags & 1;
  const std::string operation = isRead ? "Read" : "Write";
  const std::string closing = ((flags >> 2) & 7) == 7 ? (isRead ? "Write" : "Read") : operation;
  const std::string ns = ((flags >> 5) & 3) == 3 ? in.Text(in.Byte() % 8) : std::string(kBase) + "/message/";
  const std::string netId = in.Text(in.Word() % 260);
  std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "soap:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
      "<soap:Body soap:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><q1:" +
      operation + " xmlns:q1=\"" + ns + "\"><netId" + ((flags & 2) ? " xmlns=\"xsd:string\"" : "") + ">" + netId +
      "</netId><nPort>" + Number(in) + "</nPort><indexGroup>" + Number(in) + "</indexGroup><indexOffset>" + Number(in) +
      "</indexOffset>";
  if (isRead) {
    body += "<cbLen>" + Number(in) + "</cbLen>";
  } else {
    std::string data;
    for (std::size_t length = in.Byte(); length > 0; --length) data += static_cast<char>(in.Byte());
    body += "<pData>" + device::EncodeBase64(data) + "</pData>";
  }
  body += "</q1:" + closing + "></soap:Body></soap:Envelope>";

  const std::uint8_t kind = in.Byte() % 4;
  const std::size_t at = in.Word() % (body.size() + 1);
  const char byte = static_cast<char>(in.Byte());
  if (kind == 1) body.insert(at, 1, byte);
  if (kind == 2 && at < body.size()) body.erase(at, 1);
  if (kind == 3 && at < body.size()) body[at] = byte;
  return body;
}

[[noreturn]] void Fail(const char* what, std::string_view body, const device::SoapReply& viaShortcut,
                       const device::SoapReply& viaFullReading) {
  std::fprintf(stderr,
               "shortcut and full reading differ: %s\nbody: %.*s\nshortcut (%u, %s, %s): %s\nfull (%u, %s, %s): %s\n",
               what, static_cast<int>(body.size()), body.data(), viaShortcut.status, viaShortcut.operation.c_str(),
               viaShortcut.address.Text().c_str(), viaShortcut.body.c_str(), viaFullReading.status,
               viaFullReading.operation.c_str(), viaFullReading.address.Text().c_str(), viaFullReading.body.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& action = kActions[data[0] % std::size(kActions)];
  Input in(data + 1, size - 1);
  const std::string body =
      (data[0] & 0x80) ? CanonicalBody(in) : std::string(reinterpret_cast<const char*>(data + 1), size - 1);

  // Small blocks and a small cap keep each input cheap and reach the memory's faults.
  const device::MemoryLayout layout{{1, 801, 4294967295u}, 256, 4};
  device::DeviceMemory shortcutMemory(layout), fullMemory(layout);
  const device::SoapReply viaShortcut = device::SoapHandler(shortcutMemory, kBase).Handle(body, action);
  const device::SoapReply viaFullReading = device::SoapHandler(fullMemory, kBase).HandleWithoutShortcut(body, action);

  if (viaShortcut.status != viaFullReading.status) Fail("status", body, viaShortcut, viaFullReading);
  if (viaShortcut.body != viaFullReading.body) Fail("body", body, viaShortcut, viaFullReading);
  if (viaShortcut.operation != viaFullReading.operation) Fail("operation", body, viaShortcut, viaFullReading);
  if (viaShortcut.address.Text() != viaFullReading.address.Text()) Fail("address", body, viaShortcut, viaFullReading);
  if (!(shortcutMemory.Snapshot() == fullMemory.Snapshot())) Fail("memory", body, viaShortcut, viaFullReading);
  return 0;
}
