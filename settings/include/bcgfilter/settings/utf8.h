// Tree text (UTF-16) and UTF-8, for messages, the C boundary and hosts.
#pragma once

#include <string>
#include <string_view>

namespace FilterSpace {

// A lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// Each invalid sequence becomes U+FFFD, as in files; a leading byte-order mark is dropped.
std::u16string FromUtf8(std::string_view text);

}  // namespace FilterSpace
