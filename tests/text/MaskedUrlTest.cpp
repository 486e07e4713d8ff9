#include <gtest/gtest.h>

#include <string_view>

#include "MaskedUrl.h"

namespace {

TEST(MaskedUrl, MasksThePasswordOfTheUserPartAlone) {
  const struct {
    std::string_view url;
    std::string_view shown;
  } rows[] = {
      {"http://alice:secret@host/soap", "http://alice:***@host/soap"},
      {"https://alice:secret@192.168.10.20:8443/x?y#z", "https://alice:***@192.168.10.20:8443/x?y#z"},
      {"http://alice:secret@[::1]:8801/soap", "http://alice:***@[::1]:8801/soap"},
      {"HTTP://a:b@h", "HTTP://a:***@h"},                         // no path, either case of the scheme
      {"http://alice:se:cr@et@host/", "http://alice:***@host/"},  // all of a password with ':' and '@'
      {"http://:secret@host/", "http://:***@host/"},              // a password without a user
      {"http://alice:x@host/a:b@c", "http://alice:***@host/a:b@c"},
      // Nothing to mask:
      {"http://alice@host/soap", "http://alice@host/soap"},
      {"http://alice:@host/soap", "http://alice:@host/soap"},
      {"http://[::1]:8801/soap", "http://[::1]:8801/soap"},
      {"http://host:8801/a:b@c/d", "http://host:8801/a:b@c/d"},  // an '@' in the path
      {"http://host?user=a:b@c", "http://host?user=a:b@c"},      // ... in the query
      {"http://host#a:b@c", "http://host#a:b@c"},                // ... in the fragment
      {"host:8801/a:b@c", "host:8801/a:b@c"},                    // no scheme
      {"1http://a:b@h/", "1http://a:b@h/"},
      {"http:/a:b@h/", "http:/a:b@h/"},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(text::MaskedUrl(row.url), row.shown) << row.url;
}

}  // namespace
