// Motion-plan files written at test time: encrypted BSON documents whose
// motions and policies load into a planner all together or not at all.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <variant>

#include "change_case.hpp"
#include "support/temp_folder.hpp"
#include "support/trajectory_validity.hpp"
#include "velkor/error.hpp"
#include "velkor/motions/motion.hpp"
#include "velkor/planner.hpp"
#include "velkor/robots/robot.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using velkor::Planner;
using velkor::PlanFileKey;
using velkor::VelkorError;
using velkor::testing::TempFolder;

namespace {

// Both positions hold six joint values, one for each joint of the UR5e that `planner()` builds.
// The round-trip test compares the policy's proposal with the average of these two, so a change
// here moves the expected midpoint as well.
std::vector<double> const home{0.0, -1.2, 1.1, -1.0, -1.5, 0.0};
std::vector<double> const pick{0.8, -1.0, 1.0, -1.2, -1.5, 0.3};

// The outer array holds the rows: `zeros(8, 12)` gives 8 arrays of 12 zeros each, a layer that
// turns 12 inputs into 8 outputs.
json zeros(std::size_t rows, std::size_t columns) {
    return json(std::vector<std::vector<float>>(rows, std::vector<float>(columns, 0.0f)));
}

// A network of the right shape for six joints that proposes the midpoint.
json midpoint_network() {
    // The layers chain 12 to 8 to 8 to 6, so the row count of each weight must equal the length of
    // its bias and the column count of the next weight. The 6 outputs stand for the six joints.
    // With every weight and bias at zero the inputs have no effect on the output, which makes the
    // proposal predictable.
    return {{"weight0", zeros(8, 12)}, {"bias0", std::vector<float>(8, 0.0f)}, {"weight1", zeros(8, 8)},
            {"bias1", std::vector<float>(8, 0.0f)}, {"weight2", zeros(6, 8)}, {"bias2", std::vector<float>(6, 0.0f)}};
}

// The waypoint is at rest: velocity and acceleration are six zeros, so `position` must have six
// values too.
json waypoint(std::vector<double> const& position) {
    return {{"type", "waypoint"}, {"space", "joint"}, {"position", position},
            {"velocity", std::vector<double>(6, 0.0)}, {"acceleration", std::vector<double>(6, 0.0)}};
}

// Parameters or a trajectory that are not given are still written, as JSON null, so the keys exist
// in every element built here. An element with both null is the "bare" case that loading refuses.
json plan_element(std::string const& name, json parameters, json trajectory = nullptr) {
    // A weighted tool orientation makes the pipeline ask the policy before a direct trajectory.
    json motion = {{"name", name}, {"start", waypoint(home)}, {"goal", waypoint(pick)},
                   {"orientation_loss_weight", 0.5}};
    // The name is stored twice, in the element and in its motion. The case "policy of no motion"
    // depends on this: it renames the element alone, so that its policy no longer matches any
    // motion.
    return {{"name", name}, {"motion", motion}, {"parameters", parameters}, {"trajectory", trajectory}};
}

// The smallest plan that covers both kinds of element: "reach" brings network parameters and no
// trajectory, "recorded" an empty trajectory and no parameters. Loading it therefore yields two
// motions but one policy.
json sample_plan() {
    return {{"version", 1},
            {"policy_version", "start-goal-position"},
            {"nn_version", "v1"},
            {"motions", {plan_element("reach", midpoint_network()), plan_element("recorded", nullptr, json::array())}}};
}

// Encrypts with AES-128 in CBC mode and OpenSSL's default padding. The key and the initialisation
// vector are passed as bare pointers without a length, and OpenSSL reads 16 bytes from each, so
// neither may be shorter. The checks are EXPECT because GoogleTest's ASSERT macros cannot be used
// in a function that returns a value.
std::string encrypt(std::vector<std::uint8_t> const& plain, PlanFileKey const& key) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // Padding adds between 1 and 16 bytes, so 16 extra bytes are enough for any input. The unused
    // rest is cut off at the end.
    std::string out(plain.size() + 16, '\0');
    int update = 0;
    int final = 0;
    auto* data = reinterpret_cast<unsigned char*>(out.data());
    EXPECT_EQ(EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr,
                                 reinterpret_cast<unsigned char const*>(key.key.data()),
                                 reinterpret_cast<unsigned char const*>(key.iv.data())),
              1);
    // This writes the whole blocks and keeps the remainder back: for 21 bytes of input `update`
    // becomes 16 and 5 bytes wait for the final call.
    EXPECT_EQ(EVP_EncryptUpdate(context, data, &update, plain.data(), static_cast<int>(plain.size())), 1);
    // The last block goes directly behind the bytes already written. An input that fills its
    // blocks exactly still gets a full block of padding, so 16 bytes become 32.
    EXPECT_EQ(EVP_EncryptFinal_ex(context, data + update, &final), 1);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<std::size_t>(update + final));
    return out;
}

class PlanFile : public ::testing::Test {
protected:
    // Every call within a test uses the same path, so a plan has to be loaded before the next one
    // is written. Without a key argument the plan is encrypted with the default `PlanFileKey`, the
    // one the loading calls fall back on.
    fs::path write_plan(json const& doc, PlanFileKey const& key = {}) {
        fs::path const file = folder / "cell.velkor-plan";
        velkor::testing::write_file(file, encrypt(json::to_bson(doc), key));
        return file;
    }

    // Each call makes a new planner with no motions or policies, so what a test finds in it comes
    // from its own load.
    std::shared_ptr<Planner> planner() {
        return std::make_shared<Planner>(velkor::Robot::from_model("universal_ur5e"), 0.004);
    }

    TempFolder folder;
};

}  // namespace

TEST_F(PlanFile, RoundTripLoadsMotionsAndPoliciesThatPlanningUses) {
    auto const p = planner();
    p->load_motion_plan(write_plan(sample_plan()));
    EXPECT_EQ(p->motions.size(), 2u);
    ASSERT_EQ(p->policies.size(), 1u);
    EXPECT_EQ(p->policies.count("reach"), 1u);

    // Planning by name shows that the loaded motion and its policy are really used, beyond being
    // counted.
    auto const trajectory = p->plan("reach");
    ASSERT_TRUE(trajectory.has_value());
    EXPECT_EQ(velkor::testing::check_trajectory_validity(*trajectory, *p->environment, p->environment->get_robot(),
                                                         home, pick, p->delta_time),
              std::vector<std::string>{});
    ASSERT_EQ(p->last_intermediate_positions.size(), 1u) << "the policy's single proposal";
    for (std::size_t j = 0; j < 6; ++j) {
        // Joint 0 should be 0.5 * (0.0 + 0.8) = 0.4 and joint 3 should be 0.5 * (-1.0 - 1.2) =
        // -1.1.
        EXPECT_NEAR(p->last_intermediate_positions[0][j], 0.5 * (home[j] + pick[j]), 1e-6) << j;
    }
}

TEST_F(PlanFile, OwnKeysAndWrongKeys) {
    PlanFileKey const own{"0123456789abcdef", "fedcba9876543210"};
    fs::path const file = write_plan(sample_plan(), own);
    // With the right key the document comes back equal to the one written, including its null
    // fields.
    EXPECT_EQ(Planner::load_encoded(file, own), sample_plan());
    auto const p = planner();
    try {
        p->load_motion_plan(file);  // the default key
        ADD_FAILURE();
    } catch (VelkorError const& error) {
        EXPECT_EQ(error.category, "motion-plan");
        EXPECT_EQ(error.message, "Could not decrypt the motion plan at '" + file.string() + "'.");
    } catch (json::parse_error const&) {
        // A wrong key may by chance end in valid padding; the BSON reader refuses the bytes then.
    }
    // Whichever of the two errors was thrown, the planner must not have taken over any motion.
    EXPECT_TRUE(p->motions.empty());
    // AES-128 needs a key of 16 bytes; this one has 5 and has to be refused as a `VelkorError`.
    EXPECT_THROW(Planner::load_encoded(file, PlanFileKey{"short", "5907368152049736"}), VelkorError);
}

TEST_F(PlanFile, TruncatedAndMissingFiles) {
    fs::path const file = write_plan(sample_plan());
    std::string bytes = velkor::testing::read_file(file);
    // The encrypted size is a multiple of 16. Lengths 5 and size - 1 break that rule, while size -
    // 16 drops a whole block and keeps it, so the loss shows up later, in the padding or in the
    // BSON. That is why any `std::exception` is accepted here.
    for (std::size_t const length : {std::size_t{0}, std::size_t{5}, bytes.size() - 16, bytes.size() - 1}) {
        velkor::testing::write_file(file, bytes.substr(0, length));
        EXPECT_THROW(Planner::load_encoded(file), std::exception) << length;
    }
    // A length of 5 can never be a whole number of blocks, so the exact message can be checked for
    // it.
    velkor::testing::write_file(file, bytes.substr(0, 5));
    try {
        Planner::load_encoded(file);
        ADD_FAILURE();
    } catch (VelkorError const& error) {
        EXPECT_EQ(error.message, "Could not decrypt the motion plan at '" + file.string() + "'.");
    }
    try {
        Planner::load_encoded(folder / "none.velkor-plan");
        ADD_FAILURE();
    } catch (VelkorError const& error) {
        EXPECT_EQ(error.category, "file");
        EXPECT_EQ(error.message, "Could not find a file at " + (folder / "none.velkor-plan").string());
    }
    try {
        Planner::load_encoded(folder.path());  // a folder is no file to read
        ADD_FAILURE();
    } catch (VelkorError const& error) {
        EXPECT_EQ(error.message, "Could not find a file at " + folder.path().string());
    }
}

TEST_F(PlanFile, RefusedPlansAddNothing) {
    // Each case breaks one thing in an otherwise good plan. A missing version and 0.5 are both
    // reported as v0. The large integers are chosen for what narrowing would do to them: 2^32 + 1
    // cut to 32 bits is 1, which would pass as a supported version, so the full number in the
    // message shows that it was not cut.
    std::vector<velkor::testing::ChangeCase> const cases{
        {"version 0", [](json& d) { d["version"] = 0; }, "The motion plan version v0 is not supported anymore."},
        {"no version", [](json& d) { d.erase("version"); }, "The motion plan version v0 is not supported anymore."},
        {"version below 1", [](json& d) { d["version"] = 0.5; }, "The motion plan version v0 is not supported anymore."},
        // Versions beyond the range of an int name no version; they are not narrowed.
        {"version 1e300", [](json& d) { d["version"] = 1e300; },
         "The motion plan version v1e+300 is not supported anymore."},
        {"version -1e300", [](json& d) { d["version"] = -1e300; },
         "The motion plan version v-1e+300 is not supported anymore."},
        {"version 3e9", [](json& d) { d["version"] = 3e9; },
         "The motion plan version v3000000000.0 is not supported anymore."},
        {"version NaN", [](json& d) { d["version"] = std::nan(""); },
         "The motion plan version vnan is not supported anymore."},
        {"version infinite", [](json& d) { d["version"] = INFINITY; },
         "The motion plan version vinf is not supported anymore."},
        {"version 2^32 + 1", [](json& d) { d["version"] = std::int64_t{4294967297}; },
         "The motion plan version v4294967297 is not supported anymore."},
        {"version -2^40", [](json& d) { d["version"] = std::int64_t{-1099511627776}; },
         "The motion plan version v-1099511627776 is not supported anymore."},
        {"no network version", [](json& d) { d.erase("nn_version"); }, "Unknown version details of motion plan."},
        {"unknown policy version", [](json& d) { d["policy_version"] = "other"; }, "Unknown policy version 'other'"},
        {"neither policy nor trajectory", [](json& d) { d["motions"].push_back(plan_element("bare", nullptr)); },
         "Error while loading the motion 'bare'."},
        {"policy of no motion",
         [](json& d) { d["motions"][0]["name"] = "elsewhere"; },
         "The policy 'elsewhere' belongs to no motion of the plan."},
        {"element without a name", [](json& d) { d["motions"][1].erase("name"); },
         "Missing key 'name' in a motion of the plan."},
        {"element without a motion", [](json& d) { d["motions"][1].erase("motion"); },
         "Missing key 'motion' in the motion 'recorded'."},
    };
    for (auto const& c : cases) {
        // A new copy for each case keeps the changes from adding up.
        json doc = sample_plan();
        c.change(doc);
        auto const p = planner();
        try {
            p->load_motion_plan(write_plan(doc));
            ADD_FAILURE() << c.what;
        } catch (VelkorError const& error) {
            EXPECT_EQ(error.message, c.message) << c.what;
        }
        // This matters most where the second element is the broken one, as in "element without a
        // name": "reach" comes first and is complete, and still must not have been added.
        EXPECT_TRUE(p->motions.empty()) << c.what;
        EXPECT_TRUE(p->policies.empty()) << c.what;
    }

    // Nested far deeper than any plan: refused before the BSON reader's
    // recursion (one call per level) could exhaust the stack.
    // Document k holds the element "a" whose value is document k + 1; the
    // innermost one is empty. Each is its size, the element, its content and 0.
    std::size_t const levels = 30000;
    // Every level adds 8 bytes: 4 for the size, 3 for the type, the name 'a' and its end, and 1
    // closing zero. The innermost document has 5. The outermost size is thus 8 * 30000 + 5 =
    // 240005, which is also the length of the whole buffer.
    std::vector<std::uint8_t> nested;
    for (std::size_t k = 0; k < levels; ++k) {
        std::uint32_t const size = static_cast<std::uint32_t>(8 * (levels - k) + 5);
        // BSON stores sizes with the lowest byte first, so the size 13 of the second innermost
        // document becomes 13, 0, 0, 0.
        for (int b = 0; b < 4; ++b) nested.push_back(static_cast<std::uint8_t>(size >> (8 * b)));
        // 0x03 is BSON's type for an embedded document; the zero ends the element's name.
        nested.insert(nested.end(), {0x03, 'a', 0});
    }
    nested.insert(nested.end(), {5, 0, 0, 0, 0});
    // The closing zeros of all outer documents follow the innermost one in a row, because each
    // document encloses the next.
    nested.insert(nested.end(), levels, 0);
    fs::path const deep = folder / "deep.velkor-plan";
    velkor::testing::write_file(deep, encrypt(nested, PlanFileKey{}));
    try {
        planner()->load_motion_plan(deep);
        ADD_FAILURE() << "a plan nested 30000 levels deep";
    } catch (VelkorError const& error) {
        EXPECT_EQ(error.message, "The motion plan is nested deeper than the limit of 128 levels.");
    }

    // An unsigned 64-bit version (BSON's type 0x11), which the library writes
    // for no value of its own: {"version": 2^63}.
    std::vector<std::uint8_t> unsigned_version{22, 0, 0, 0, 0x11, 'v', 'e', 'r', 's', 'i', 'o', 'n', 0};
    // The value is stored with its lowest byte first, so 0x80 in the last of the eight bytes sets
    // the top bit, 2^63. The leading size of 22 is made of 4 size bytes, 1 type byte, 8 for the
    // name and its end, 8 for the value and 1 closing zero.
    for (int b = 0; b < 8; ++b) unsigned_version.push_back(b == 7 ? 0x80 : 0);
    unsigned_version.push_back(0);
    fs::path const beyond = folder / "unsigned.velkor-plan";
    velkor::testing::write_file(beyond, encrypt(unsigned_version, PlanFileKey{}));
    // The JSON library reads that type from version 3.11.3 on; before, its BSON
    // reader refuses the document with its own parse error.
    constexpr bool reads_unsigned =
        NLOHMANN_JSON_VERSION_MAJOR * 10000 + NLOHMANN_JSON_VERSION_MINOR * 100 + NLOHMANN_JSON_VERSION_PATCH >= 31103;
    // The plan is refused in either case, and each handler checks that its kind of refusal fits
    // the library version in use. Version 3.11.3 gives 31103 in the comparison above.
    try {
        planner()->load_motion_plan(beyond);
        ADD_FAILURE() << "a plan of version 2^63";
    } catch (VelkorError const& error) {
        EXPECT_TRUE(reads_unsigned);
        EXPECT_EQ(error.message, "The motion plan version v9223372036854775808 is not supported anymore.");
    } catch (json::parse_error const& error) {
        EXPECT_FALSE(reads_unsigned);
        EXPECT_EQ(error.id, 114);
    }

    json mismatched = sample_plan();
    // Five rows no longer fit the six values of `bias2` or the six joints.
    mismatched["motions"][0]["parameters"]["weight2"] = zeros(5, 8);
    auto const p = planner();
    EXPECT_THROW(p->load_motion_plan(write_plan(mismatched)), VelkorError) << "layers that do not chain";
    EXPECT_TRUE(p->motions.empty());

    // Any version from 1 to the largest int loads; a version that is no
    // number (a boolean included) is the JSON library's type error.
    for (json const version : {json(1), json(2147483647), json(1.5), json(2147483647.9)}) {
        // 2147483647.9 lies above the largest int but loads, as its whole part, 2147483647, still
        // fits.
        json doc = sample_plan();
        doc["version"] = version;
        auto const accepting = planner();
        EXPECT_NO_THROW(accepting->load_motion_plan(write_plan(doc))) << version;
        EXPECT_EQ(accepting->motions.size(), 2u) << version;
    }
    for (json const version : {json("1"), json(true)}) {
        json doc = sample_plan();
        doc["version"] = version;
        try {
            planner()->load_motion_plan(write_plan(doc));
            ADD_FAILURE() << version;
        } catch (json::type_error const& error) {
            // 302 is the JSON library's error for a value of the wrong type.
            EXPECT_EQ(error.id, 302) << version;
        }
    }

    // An unknown policy version is refused when the plan brings a policy, as in the cases above.
    // This plan has none, so the same version does no harm.
    json wrong_versions_without_policies = sample_plan();
    wrong_versions_without_policies["policy_version"] = "other";
    wrong_versions_without_policies["motions"] = {plan_element("recorded", nullptr, json::array())};
    // `p` has already refused the mismatched plan, so this also shows that a planner can still
    // load after a refusal.
    EXPECT_NO_THROW(p->load_motion_plan(write_plan(wrong_versions_without_policies)));
    EXPECT_EQ(p->motions.size(), 1u);
}
