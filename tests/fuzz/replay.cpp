// Replays the seed corpus of every reader, and the inputs that are too large
// to keep as files (deep nesting, megabytes of brackets), built here. Each
// input must end in a refusal or a result; an exception of another kind ends
// the program with status 1, a crash or a sanitizer report ends it anyway.
//
//     velkor-fuzz-replay CORPUS_DIR [READER]
//
// CORPUS_DIR holds one folder per reader (tests/fuzz/corpus).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "readers.hpp"

namespace fs = std::filesystem;
using velkor::fuzz::Reader;

namespace {

// Reserves the full length first, so that inputs of megabytes are built without reallocating on
// the way.
std::string repeated(std::string const& piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// A 4x4 identity matrix as JSON text, spliced in below as an obstacle's origin.
std::string const identity = "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]";

// A multi-robot point whose one entry is another, `depth` times over.
std::string nested_points(std::size_t depth) {
    // Each level opens two objects, the point and its "points" map, so two braces close it: depth
    // 5000 puts 10000 objects around the leaf.
    std::string const open = R"({"type":"waypoint","points":{"arm":)";
    std::string const leaf = R"({"type":"waypoint","space":"joint","position":[0],"velocity":[0],"acceleration":[0]})";
    return repeated(open, depth) + leaf + repeated("}}", depth);
}

// A custom robot carrying a linear axis carrying another, `depth` times over.
std::string nested_robots(std::size_t depth) {
    // Each level opens an object and its "children" array, hence the closing "]}": depth 1000 puts
    // 2000 containers around the innermost robot.
    std::string const open =
        R"({"model":"custom","file_path":"missing.urdf","type":"linear_axis","children":[)";
    return repeated(open, depth) + R"({"model":"universal_ur5e"})" + repeated("]}", depth);
}

// Inputs built in code: name and bytes, per reader.
std::vector<std::pair<std::string, std::string>> generated(std::string const& reader) {
    std::size_t const two_megabytes = 2u << 20;
    std::vector<std::pair<std::string, std::string>> inputs;
    // These go to each reader whose name ends in "_json". Neither input is ever closed, so neither
    // is valid JSON and the parser has to give up on it without exhausting the stack.
    if (reader.ends_with("_json")) {
        inputs.emplace_back("2 MB of opening brackets", std::string(two_megabytes, '['));
        // The piece is 5 bytes long, so 2097152 / 5 gives 419430 levels.
        inputs.emplace_back("2 MB of nested objects", repeated(R"({"a":)", two_megabytes / 5));
    }
    if (reader == "motion_json") {
        inputs.emplace_back("type nested 120000 deep",
                            R"({"type":)" + std::string(120000, '[') + std::string(120000, ']') + "}");
        // The nesting is modest here and the width is large: 200000 times "1," and a last "1" make
        // 200001 elements in the innermost array.
        inputs.emplace_back("type nested 100 deep, a long array",
                            R"({"type":)" + std::string(100, '[') + repeated("1,", 200000) + "1" +
                                std::string(100, ']') + "}");
    }
    if (reader == "obstacle_json") {
        inputs.emplace_back("convex list nested 40000 deep",
                            R"({"type":"convex","origin":)" + identity + R"(,"collision":)" +
                                std::string(40000, '[') + std::string(40000, ']') + "}");
        // Each of the two rows holds 500000 times "0," and a last "0", so 500001 values; equal
        // lengths keep the map rectangular.
        inputs.emplace_back("a depth map of 2 MB of zeros in one row pair",
                            R"({"type":"depth_map","x":1,"y":1,"max_depth":1,"origin":)" + identity +
                                R"(,"depths":[[)" + repeated("0,", 500000) + "0],[" + repeated("0,", 500000) + "0]]}");
    }
    if (reader == "target_json") inputs.emplace_back("multi-robot points nested 5000 deep", nested_points(5000));
    if (reader == "robot_json") inputs.emplace_back("linear axes nested 1000 deep", nested_robots(1000));
    if (reader == "obj") {
        // Three vertices are declared and all 200000 corners name the first one, so each index is
        // valid and only the size of the face is unusual.
        inputs.emplace_back("a face of 200000 corners", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf" + repeated(" 1", 200000) + "\n");
    }
    if (reader == "stl") {
        // A binary STL is an 80-byte header, a 4-byte triangle count and 50 bytes per triangle.
        // This one is 134 bytes long and holds a single record, so a reader that reserved memory
        // by the declared count would ask for some 200 GB.
        std::string binary(80, '\0');
        binary += std::string("\xff\xff\xff\xff", 4);  // 4294967295 triangles declared
        binary += std::string(50, '\0');
        inputs.emplace_back("binary STL declaring 4294967295 triangles", binary);
    }
    return inputs;
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR [READER]\n", argv[0]);
        return 2;
    }
    fs::path const corpus = argv[1];
    std::size_t passed = 0;
    std::size_t failed = 0;
    double slowest = 0.0;
    std::string slowest_name;
    for (Reader const& reader : velkor::fuzz::readers()) {
        // Turning the argument into a std::string makes this compare the text; two plain char
        // pointers would compare addresses.
        if (argc == 3 && reader.name != std::string(argv[2])) continue;
        auto inputs = generated(reader.name);
        // A reader without a corpus folder still runs the inputs built in code.
        if (fs::is_directory(corpus / reader.name)) {
            std::vector<fs::path> files;
            for (auto const& entry : fs::directory_iterator(corpus / reader.name)) files.push_back(entry.path());
            // Directory iteration has no defined order; sorting makes each run replay the files in
            // the same sequence.
            std::sort(files.begin(), files.end());
            for (auto const& file : files) inputs.emplace_back(file.filename().string(), read_file(file));
        }
        for (auto const& [name, bytes] : inputs) {
            std::string const label = std::string(reader.name) + "/" + name;
            auto const start = std::chrono::steady_clock::now();
            // run_reader swallows the refusals, so a refused input counts as passed just like an
            // accepted one. Only other exceptions arrive in the handler, and the loop then goes on
            // with the next input.
            try {
                velkor::fuzz::run_reader(reader, reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size());
                ++passed;
            } catch (std::exception const& e) {
                std::printf("FAILED %s: %s\n", label.c_str(), e.what());
                ++failed;
            }
            double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The comma joins both assignments under the one condition, so the label always
            // belongs to the time. Failed inputs are timed too.
            if (seconds > slowest) slowest = seconds, slowest_name = label;
        }
    }
    std::printf("slowest input: %s, %.3f s\n", slowest_name.c_str(), slowest);
    std::printf("%zu passed, %zu failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
