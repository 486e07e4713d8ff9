// Text from the wire or from a setting as it may be shown on a terminal or in a message box:
// a control character in it could move the cursor, clear the screen or forge a line of the
// program's own, so each is shown as \xHH instead.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Appends utf8 to out with every byte of a C0 control character, DEL, a C1 control character
// (U+0080 to U+009F) and of what is not valid UTF-8 as \xhh; the rest as it is. Invalid bytes
// are escaped too, since a terminal in a single-byte locale reads 0x9B alone as a control.
void AppendPrintable(std::string& out, std::string_view utf8);

std::string Printable(std::string_view utf8);

}  // namespace text
