// Texts that the device writes into its XML answers.
#pragma once

#include <string>
#include <string_view>

namespace device {

// text with &, <, > and both quotes as references: safe in element content and attributes.
std::string EscapeXml(std::string_view text);

// A piece of a request quoted in a fault message: printable ASCII only (anything else is "?")
// and at most maxLength characters (then "..."), so that no request can put arbitrary bytes
// or unbounded text into an answer or a log line.
std::string Printable(std::string_view text, std::size_t maxLength = 64);

}  // namespace device
