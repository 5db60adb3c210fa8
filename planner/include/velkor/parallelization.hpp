#pragma once

#include <cstdint>
#include <optional>

namespace velkor {

// The leading decimal integer of `text` (after white space and an optional
// sign; the rest is ignored), when there is one within the 32-bit range.
std::optional<std::int64_t> parse_parallelization(char const* text);

}  // namespace velkor
