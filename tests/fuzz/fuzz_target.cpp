// A libFuzzer entry for the reader named by VELKOR_FUZZ_READER.
#include "readers.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static auto const& reader = velkor::fuzz::reader(VELKOR_FUZZ_READER);
    velkor::fuzz::run_reader(reader, data, size);
    return 0;
}
