// A URL as it may be shown: in messages, in the settings printed and in a trace. A password in
// its user part is a secret of whoever wrote the URL, and terminals, logs and bug reports keep
// what they are shown.
#pragma once

#include <string>
#include <string_view>

namespace text {

// url with the password of its user part as "***": "http://alice:secret@host/x" becomes
// "http://alice:***@host/x". A user part without a password or with an empty one, and a text
// that does not start with a scheme and "://", come back as they are. The user part ends at the
// last '@' of the authority, which ends at the first '/', '?' or '#', so that a password
// holding an '@' is masked whole and an '@' in the path or query is none.
std::string MaskedUrl(std::string_view url);

}  // namespace text
