/*
 * Turns an encrypted motion plan file into motions and policies of a planner. The bytes of the
 * file are read whole, decrypted with AES-128 in CBC mode and parsed as BSON; the resulting
 * document then passes a version check before its motions are read. Motions and policies gather in
 * local containers and reach the planner only after the whole document has been read and matched.
 * Failures to open or read the file carry the category "file", while those of decryption and of
 * the plan's content carry "motion-plan".
 */
#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/error.hpp"
#include "velkor/input_file.hpp"
#include "velkor/json_util.hpp"
#include "velkor/loading/plan_file_key.hpp"
#include "velkor/motions/motion.hpp"
#include "velkor/planner.hpp"
#include "velkor/policy.hpp"

namespace velkor {

namespace {

char const* const category = "motion-plan";

// Lets a unique_ptr own the OpenSSL context, so that each throw in decrypt releases it as well.
struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

std::vector<unsigned char> read_whole(std::filesystem::path const& file) {
    std::ifstream stream = open_input_file(file, std::ios::binary);
    if (!stream.is_open()) throw VelkorError("file", "Could not find a file at " + file.string());
    // The extra parentheses around the first iterator keep this line from declaring a function. An
    // empty file gives an empty vector.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) throw VelkorError("file", "Could not read the file at " + file.string());
    return bytes;
}

std::vector<unsigned char> decrypt(std::vector<unsigned char> const& cipher, PlanFileKey const& key,
                                   std::filesystem::path const& file) {
    // Builds the error without throwing it, so that each failing OpenSSL call reports the same
    // text and the throw stays visible where it happens.
    auto const fail = [&] {
        return VelkorError(category, "Could not decrypt the motion plan at '" + file.string() + "'.");
    };
    // OpenSSL gets bare pointers and reads 16 bytes from each without knowing their length, so a
    // shorter key or vector would be read past its end.
    if (key.key.size() != 16 || key.iv.size() != 16) {
        throw VelkorError(category, "The key and the initialisation vector of motion plans must have 16 bytes each.");
    }
    // The cipher takes a signed 32-bit length; one block more than the input
    // holds whatever the final step may add.
    if (cipher.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() - 16)) {
        throw VelkorError(category, "The motion plan at '" + file.string() + "' is too large.");
    }
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> const context(EVP_CIPHER_CTX_new());
    if (!context) throw fail();
    auto const* key_bytes = reinterpret_cast<unsigned char const*>(key.key.data());
    auto const* iv_bytes = reinterpret_cast<unsigned char const*>(key.iv.data());
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key_bytes, iv_bytes) != 1) throw fail();
    std::vector<unsigned char> plain(cipher.size() + 16);
    int update = 0;
    if (EVP_DecryptUpdate(context.get(), plain.data(), &update, cipher.data(), static_cast<int>(cipher.size())) != 1) {
        throw fail();
    }
    int final = 0;
    // The final step checks and strips the padding, so input that is no whole number of 16-byte
    // blocks fails here. It must write behind the bytes of the update: for 32 bytes of input with
    // 6 bytes of padding, the update gives 16 and this step 10, and the buffer shrinks from 48 to
    // 26.
    if (EVP_DecryptFinal_ex(context.get(), plain.data() + update, &final) != 1) throw fail();
    plain.resize(static_cast<std::size_t>(update) + static_cast<std::size_t>(final));
    return plain;
}

// The plan's format version; a missing one counts as 0. A value that is no
// number is the JSON library's type error (a boolean too, which the library
// would read as 1 or 0). A number beyond the range of an int names no version
// this reader knows: converting it would be undefined, so it is refused with
// its own text.
int plan_version(nlohmann::json const& doc) {
    auto const found = doc.find("version");
    if (found == doc.end()) return 0;
    nlohmann::json const& version = *found;
    if (!version.is_number()) {
        throw nlohmann::json::type_error::create(
            302, std::string("type must be number, but is ") + version.type_name(), &version);
    }
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();
    std::string text;
    // Unsigned has to be asked first: is_number_integer also holds for unsigned numbers, and one
    // above the signed 64-bit range would wrap when read as signed.
    if (version.is_number_unsigned()) {
        auto const value = version.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(highest)) return static_cast<int>(value);
        text = std::to_string(value);
    } else if (version.is_number_integer()) {
        auto const value = version.get<std::int64_t>();
        if (value >= lowest && value <= highest) return static_cast<int>(value);
        text = std::to_string(value);
    } else {
        // Whole numbers below the int range's ends truncate into it; NaN compares false.
        auto const value = version.get<double>();
        // The bounds are exclusive and one beyond the int range, computed as doubles so that they
        // don't overflow: 2147483647.5 still gives 2147483647, while 2147483648.0 is refused.
        // Fractions are dropped, so 1.5 counts as version 1.
        if (value > lowest - 1.0 && value < highest + 1.0) return static_cast<int>(value);
        // NaN and the infinities are spelled out because dump() writes them as null.
        text = std::isnan(value) ? "nan" : std::isinf(value) ? (value > 0 ? "inf" : "-inf") : version.dump();
    }
    throw VelkorError(category, "The motion plan version v" + text + " is not supported anymore.");
}

}  // namespace

nlohmann::json Planner::load_encoded(std::filesystem::path const& file, PlanFileKey const& key) {
    return parse_bson(decrypt(read_whole(file), key, file), category, "motion plan");
}

void Planner::load_motion_plan(std::filesystem::path const& file, PlanFileKey const& key) {
    auto const doc = load_encoded(file, key);
    int const version = plan_version(doc);
    // A missing version arrives here as 0 and is refused with the negative ones, as is a fraction
    // such as 0.9, which truncates to 0.
    if (version <= 0) {
        throw VelkorError(category, "The motion plan version v" + std::to_string(version) + " is not supported anymore.");
    }
    if (!doc.contains("policy_version") || !doc.contains("nn_version")) {
        throw VelkorError(category, "Unknown version details of motion plan.");
    }
    // Both versions hold for the whole plan and go to each policy built below. A value that is no
    // string raises the JSON library's type error.
    auto const policy_version = doc.at("policy_version").get<std::string>();
    auto const nn_version = doc.at("nn_version").get<std::string>();

    // Everything is read before anything is stored: a plan that fails adds nothing.
    std::vector<Motion> loaded;
    std::map<std::string, std::shared_ptr<Policy>> loaded_policies;
    // Stands in for motions that are missing or null, so such a plan loads without adding any. It
    // is a named object because the loop walks it by reference.
    nlohmann::json const empty = nlohmann::json::array();
    auto const motions = doc.find("motions");
    for (auto const& element : (motions == doc.end() || motions->is_null()) ? empty : *motions) {
        auto const name = require_key(element, "name", category, "a motion of the plan").get<std::string>();
        Motion motion;
        from_json(require_key(element, "motion", category, "the motion '" + name + "'"), motion);
        loaded.push_back(motion);
        auto const parameters = element.find("parameters");
        if (parameters != element.end() && !parameters->is_null()) {
            // Keyed by the name of the plan's entry, not by that of the motion inside it; the
            // check after the loop compares the two. When two entries share a name, the later
            // parameters replace the earlier ones.
            loaded_policies[name] = std::make_shared<Policy>(policy_version, nn_version, *parameters);
        } else {
            // An entry without parameters must at least have a trajectory, which is looked up but
            // not read here.
            auto const trajectory = element.find("trajectory");
            if (trajectory == element.end() || trajectory->is_null()) {
                throw VelkorError(category, "Error while loading the motion '" + name + "'.");
            }
        }
    }
    // The pipeline finds a policy's motion by the policy's name.
    for (auto const& [name, policy] : loaded_policies) {
        bool const matched = std::any_of(loaded.begin(), loaded.end(), [&](Motion const& m) { return m.name == name; });
        if (!matched) {
            throw VelkorError(category, "The policy '" + name + "' belongs to no motion of the plan.");
        }
    }
    for (auto const& motion : loaded) add_motion(motion);
    // A policy the planner already holds under the same name is replaced.
    for (auto const& [name, policy] : loaded_policies) policies[name] = policy;
}

}  // namespace velkor
