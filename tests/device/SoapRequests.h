// Request bodies and answer readers for the device tests.
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string>

namespace devicetest {

inline const std::string kNamespaceBase = "http://velmar.example";
// The SOAPAction headers our client sends, quoted.
inline const std::string kReadAction = "\"" + kNamespaceBase + "/action/VelmarSync.Read\"";
inline const std::string kWriteAction = "\"" + kNamespaceBase + "/action/VelmarSync.Write\"";

// A Read or Write envelope the way the client writes it, netId with its default-namespace
// declaration included.
inline std::string Envelope(const std::string& operationXml) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "soap:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
         "<soap:Body soap:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">" +
         operationXml + "</soap:Body></soap:Envelope>";
}

inline std::string ReadBody(const std::string& netId, const std::string& port, const std::string& group,
                            const std::string& offset, const std::string& count) {
  return Envelope("<q1:Read xmlns:q1=\"" + kNamespaceBase + "/message/\"><netId>" + netId + "</netId><nPort>" + port +
                  "</nPort><indexGroup>" + group + "</indexGroup><indexOffset>" + offset + "</indexOffset><cbLen>" +
                  count + "</cbLen></q1:Read>");
}

inline std::string WriteBody(const std::string& netId, const std::string& port, const std::string& group,
                             const std::string& offset, const std::string& base64) {
  return Envelope("<q1:Write xmlns:q1=\"" + kNamespaceBase + "/message/\"><netId xmlns=\"xsd:string\">" + netId +
                  "</netId><nPort>" + port + "</nPort><indexGroup>" + group + "</indexGroup><indexOffset>" + offset +
                  "</indexOffset><pData>" + base64 + "</pData></q1:Write>");
}

// The text of the first element with this local name anywhere in xml; "<absent>" when there
// is none, "<not xml>" when xml does not parse.
inline std::string ElementText(const std::string& xml, const std::string& localName) {
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size())) return "<not xml>";
  const pugi::xml_node found = document.find_node([&](const pugi::xml_node& node) {
    const std::string name = node.name();
    const auto colon = name.find(':');
    return node.type() == pugi::node_element &&
           (colon == std::string::npos ? name : name.substr(colon + 1)) == localName;
  });
  return found ? found.text().get() : "<absent>";
}

}  // namespace devicetest
