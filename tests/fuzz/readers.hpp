#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::fuzz {

// One reader of files or documents a user may be handed, fed with raw bytes.
// A refusal (VelkorError, or the JSON library's own error where that is the
// written behaviour) is a correct answer; anything else that escapes, a
// crash, a hang or a sanitizer report is a finding.
struct Reader {
    char const* name;
    void (*read)(std::string_view bytes);
};

std::vector<Reader> const& readers();
Reader const& reader(std::string_view name);

// Runs one input through a reader and swallows the refusals.
void run_reader(Reader const& reader, std::uint8_t const* data, std::size_t size);

}  // namespace velkor::fuzz
