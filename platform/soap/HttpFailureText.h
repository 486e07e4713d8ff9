// The reason of an exchange whose answer came with an HTTP status the service does not answer
// with: the status as the server gave it and what its body says, which is where a server in
// front of the device, or the device refusing a request, tells what went wrong.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace soap {

// The most characters of the body's text in the reason; longer ones end in "...".
inline constexpr std::size_t kMaxReasonBodyCharacters = 200;

// "HTTP 404 Not Found: not found: this device serves /soap" from the status line as received
// ("HTTP/1.1 404 Not Found\r\n"), the answer's Content-Type and its body. status names the
// code when the status line holds none. Of a body, the first line that is not blank is taken
// without the spaces around it; of an HTML page (by its type, or a body that starts as one),
// the text of its body element instead, tags and line breaks as single spaces, since an
// error page's lines are markup. Both come from the server: control characters are shown as
// \xHH, so the reason stays one line. Nothing to show of the body: no colon. Throws
// std::bad_alloc.
std::string HttpFailureText(std::string_view statusLine, long status, std::string_view contentType,
                            std::string_view body);

}  // namespace soap
