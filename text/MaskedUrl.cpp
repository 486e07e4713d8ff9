/*
 * Returns a URL with the password of its user part replaced by three stars, and returns text
 * without a scheme or a password unchanged. It narrows the text step by step: scheme, authority,
 * user part, password.
 */
#include "MaskedUrl.h"

#include <algorithm>

namespace text {

namespace {

constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the scheme at the start of text (RFC 3986: a letter, then letters, digits,
// '+', '-' or '.'), followed by "://"; 0 when there is none.
std::size_t SchemeLength(std::string_view text) {
  // The emptiness test comes first because front() on an empty view is undefined.
  if (text.empty() || !IsAsciiLetter(text.front())) return 0;
  std::size_t i = 1;
  while (i < text.size() && (IsAsciiLetter(text[i]) || (text[i] >= '0' && text[i] <= '9') || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.'))
    ++i;
  return text.substr(i).starts_with("://") ? i : 0;
}

}  // namespace

std::string MaskedUrl(std::string_view url) {
  const std::size_t scheme = SchemeLength(url);
  if (scheme == 0) return std::string(url);
  const std::size_t authorityStart = scheme + 3;
  // Ending at the first slash, question mark or hash keeps an @ in the path or query out of the
  // search.
  const std::size_t authorityEnd = std::min(url.find_first_of("/?#", authorityStart), url.size());
  const std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
  // The last @ is taken, so a password that itself contains one is masked whole.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  // Searching only before the @ leaves out the colon of a port.
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos || colon + 1 == at) return std::string(url);
  std::string masked(url.substr(0, authorityStart + colon + 1));
  masked += "***";
  masked += url.substr(authorityStart + at);
  return masked;
}

}  // namespace text
