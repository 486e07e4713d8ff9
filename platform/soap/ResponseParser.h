// Parses a response into a document, in place in a room of the caller's. A long text of
// plain characters (the base64 of a large Read) is left out of the parse and read for its
// node from the room (ValueOf): the parser would otherwise look at each of its characters in
// turn for markup that a fast scan has already ruled out. The document is the one a parse of all the
// bytes gives; where that cannot be shown, all the bytes are parsed.
#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <string_view>

#include "ResponseParserRoom.h"

namespace soap {

// The options of every parse of a response: whitespace text is kept, so that a node's text
// is all of its text; as a fragment, so that what lies around the document element is kept
// and seen (text after the envelope); only the predefined entities and character references
// are expanded, never a DTD's.
inline constexpr unsigned kResponseParseOptions = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_fragment;

// The shortest text that is left out of the parse, and the shortest response searched for one.
inline constexpr std::size_t kLongText = 4096;

// The text node that was left out of the parse and its whole text, which lies in the room
// before the parsed bytes: the node itself holds only the text's first character. A null node
// when none was.
struct LeftOutText {
  pugi::xml_node node;
  std::string_view text;
};

// Parses bytes into document, which then points into room (the old document must not point
// there). longText is the shortest text to leave out, for tests of the way round; leftOut
// tells which text was; without it, nothing is left out.
pugi::xml_parse_result ParseResponse(std::string_view bytes, ResponseParserRoom& room, pugi::xml_document& document,
                                     std::size_t longText = kLongText, LeftOutText* leftOut = nullptr);

// The value of node as a parse of all the bytes would have it: the left-out text for its node.
inline std::string_view ValueOf(pugi::xml_node node, const LeftOutText& leftOut) {
  return node == leftOut.node && node ? leftOut.text : std::string_view(node.value());
}

}  // namespace soap
