/*
 * Checks how elements match tags and read parameters, and how elements and cameras are filled from
 * JSON. Each test builds its own values, so none depends on what another has left behind. The
 * camera tests start from a valid camera turned into JSON, and the failure cases change one key or
 * value in it before reading it back. Missing keys and bad pixel counts are expected as
 * VelkorError, wrong JSON types as the JSON library's type_error.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <velkor/camera.hpp>
#include <velkor/element.hpp>
#include <velkor/error.hpp>

#include "support/locale_guard.hpp"

using velkor::Camera;
using velkor::Element;
using velkor::Frame;
using velkor::Intrinsics;

namespace {
Element tagged(std::vector<std::string> tags) {
    Element e;
    e.tags = std::move(tags);
    return e;
}
}  // namespace

TEST(Element, TagsMatchIgnoringCaseAndParametersCountAsTheirKey) {
    Element const e = tagged({"Fragile", "speed=0.5"});
    // The part before '=' works as a tag of its own: "speed=0.5" answers to "Speed" as well as to
    // its whole text.
    for (auto const* yes : {"fragile", "FRAGILE", "Speed", "speed=0.5"}) EXPECT_TRUE(e.has_tag(yes)) << yes;
    // A tag or its key must match in full: "frag" is a mere prefix of "Fragile", and "0.5" is a
    // value without its key.
    for (auto const* no : {"spe", "0.5", "frag", ""}) EXPECT_FALSE(e.has_tag(no)) << no;

    EXPECT_EQ(e.get_parameter("SPEED"), "0.5");
    EXPECT_EQ(e.get_parameter("fragile"), std::nullopt);
    // With a key given twice the first tag wins, and the value keeps its capitals although the key
    // is compared without case.
    EXPECT_EQ(tagged({"Mode=Fast", "mode=slow"}).get_parameter("mode"), "Fast");
    // An '=' with nothing after it gives an empty value, which a caller can tell from the nullopt
    // of a tag without '='.
    EXPECT_EQ(tagged({"gripper="}).get_parameter("Gripper"), "");
    Element const bare = tagged({"speed"});
    EXPECT_TRUE(bare.has_tag("speed"));
    EXPECT_EQ(bare.get_parameter("speed"), std::nullopt);
    EXPECT_EQ(Element().origin.matrix(), Eigen::Matrix4d::Identity());
}

// The Python interpreter sets the character classes from the user's
// environment before it loads the library; a Turkish locale lowers I to a
// dotless i, and "BIN" or "ID=7" then matched nothing.
TEST(Element, TagsMatchIgnoringCaseWhateverTheLocale) {
    velkor::testing::LocaleGuard const turkish(LC_CTYPE, velkor::testing::turkish_locales);
    Element const e = tagged({"BIN", "ID=7", "Item"});
    for (auto const* yes : {"bin", "Bin", "id", "iD", "ITEM", "item"}) EXPECT_TRUE(e.has_tag(yes)) << yes;
    EXPECT_EQ(e.get_parameter("id"), "7");
    EXPECT_EQ(velkor::to_lower("İI"), "İi");  // bytes beyond ASCII stay as they are
    // The skip comes last so that the checks above run under whatever locale is active.
    if (!turkish.switched()) GTEST_SKIP() << "no Turkish locale installed";
}

TEST(Element, ReadsNameAndTags) {
    Element e;
    Element::from_json(nlohmann::json::parse(R"({"name": "table", "tags": ["a", "b=1"]})"), e);
    EXPECT_EQ(e.name, "table");
    EXPECT_EQ(e.tags, (std::vector<std::string>{"a", "b=1"}));
    EXPECT_THROW(Element::from_json(nlohmann::json::parse(R"({"name": 3})"), e), nlohmann::json::type_error);
    EXPECT_THROW(Element::from_json(nlohmann::json::array(), e), nlohmann::json::type_error);
}

TEST(Camera, JsonRoundTripAndFlatIntrinsics) {
    Camera camera("RealSense", "front", Frame::from_euler(1, 0, 2, 0.1, 0.2, 0.3),
                  Intrinsics(610.5, 611.25, 320.5, 240.25, 640, 480));
    camera.tags = {"lost"};
    nlohmann::json const j = camera;
    EXPECT_EQ(j["class"], "camera");
    EXPECT_EQ(j["intrinsics"]["width"], 640);
    EXPECT_EQ(j["tags"], nlohmann::json::array({"lost"}));
    // Position 0 is the opening brace, so the quote of the first key stands at 1.
    EXPECT_EQ(j.dump().find("\"class\""), 1u);  // keys sorted: "class" first

    Camera const back = j.get<Camera>();
    EXPECT_EQ(back.name, "front");
    EXPECT_EQ(back.model, "RealSense");
    // Exact comparison works because the doubles pass through a JSON value in memory, not through
    // printed text.
    EXPECT_EQ(back.origin.matrix(), camera.origin.matrix());
    EXPECT_EQ(back.intrinsics.as_matrix(), camera.intrinsics.as_matrix());
    EXPECT_EQ(back.intrinsics.height, 480);
    EXPECT_EQ(back.tags, camera.tags);

    Camera untagged = camera;
    untagged.tags.clear();
    EXPECT_FALSE(nlohmann::json(untagged).contains("tags"));

    nlohmann::json flat = j;
    // Builds the flat layout, with the intrinsics' keys beside the camera's own. The nested object
    // is then erased so that the values can come from nowhere else.
    for (auto const& [key, value] : j["intrinsics"].items()) flat[key] = value;
    flat.erase("intrinsics");
    EXPECT_EQ(flat.get<Camera>().intrinsics.as_matrix(), camera.intrinsics.as_matrix());

    Eigen::Matrix3d expected;
    // Filled row by row: the focal lengths 610.5 and 611.25 lie on the diagonal, the principal
    // point 320.5 and 240.25 in the last column.
    expected << 610.5, 0, 320.5, 0, 611.25, 240.25, 0, 0, 1;
    EXPECT_EQ(camera.intrinsics.as_matrix(), expected);
}

TEST(Camera, MissingKeysNameTheKey) {
    Camera const camera("m", "side", Frame::Identity(), Intrinsics(1, 1, 1, 1, 2, 2));
    nlohmann::json no_origin = camera;
    no_origin.erase("origin");
    // A try block instead of EXPECT_THROW, because the message has to name both the missing key
    // and the camera it belongs to.
    try {
        no_origin.get<Camera>();
        FAIL();
    } catch (velkor::VelkorError const& e) {
        EXPECT_NE(e.message.find("'origin'"), std::string::npos) << e.message;
        EXPECT_NE(e.message.find("'side'"), std::string::npos) << e.message;
    }
    nlohmann::json no_width = camera;
    no_width["intrinsics"].erase("width");
    try {
        no_width.get<Camera>();
        FAIL();
    } catch (velkor::VelkorError const& e) {
        EXPECT_NE(e.message.find("'width'"), std::string::npos) << e.message;
    }
    for (auto const& key : {"width", "height", "focal_length_x"}) {
        // Booleans are listed because the JSON library's own conversion to int takes them as 0 or
        // 1; a width of true must not become one pixel.
        for (auto const& value : {nlohmann::json("wide"), nlohmann::json(true), nlohmann::json(false),
                                  nlohmann::json(nullptr), nlohmann::json::array({640})}) {
            nlohmann::json wrong = camera;
            wrong["intrinsics"][key] = value;
            EXPECT_THROW(wrong.get<Camera>(), nlohmann::json::type_error) << key << " = " << value;
        }
    }
}

TEST(Camera, PixelCountsAreWholeNumbersAnIntHolds) {
    Camera const camera("m", "side", Frame::Identity(), Intrinsics(1, 1, 1, 1, 2, 2));
    // 2^40 and -2^40 are whole but too wide for a 32-bit int; cut to 32 bits, both would silently
    // become 0.
    for (auto const& bad : {nlohmann::json(1e25), nlohmann::json(640.5), nlohmann::json(-1e300),
                            nlohmann::json(std::uint64_t{1} << 40), nlohmann::json(std::int64_t{-1} << 40)}) {
        nlohmann::json j = camera;
        j["intrinsics"]["height"] = bad;
        try {
            j.get<Camera>();
            // ADD_FAILURE lets the loop go on with the next value, where FAIL would leave the
            // test.
            ADD_FAILURE() << bad;
        } catch (velkor::VelkorError const& e) {
            EXPECT_NE(e.message.find("height must be a whole number of pixels"), std::string::npos) << e.message;
        }
    }
    nlohmann::json whole = camera;
    // A whole number stored as floating point is accepted: the value counts, not the JSON number
    // type.
    whole["intrinsics"]["width"] = 640.0;
    EXPECT_EQ(whole.get<Camera>().intrinsics.width, 640);
}
