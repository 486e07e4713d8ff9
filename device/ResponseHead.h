// The status line and header fields of the device's answer, written as text straight from the
// router's reply. They are the bytes Beast's serializer writes for ResponseFor's message, field
// for field and in the same order, without building the message's fields one allocation each
// and walking them as a sequence of buffers: the answer goes out as one buffer.
#pragma once

#include <string>
#include <string_view>

#include "RequestRouter.h"

namespace device {

// Appends to out the head of the answer to a request of this HTTP version (major and minor digit, 11 for HTTP/1.1). Its
// Content-Length is the body's size, for a HEAD request too, whose answer has no body.
void AppendResponseHead(std::string& out, const HttpReply& reply, unsigned version, bool keepAlive,
                        std::string_view serverName);

}  // namespace device
