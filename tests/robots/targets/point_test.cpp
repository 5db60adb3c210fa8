/*
 * Compares points with each other and sends them through JSON and back. Two builders supply a
 * multi-robot point with one entry of each form and a Cartesian region in a frame of its own; the
 * tests copy these, change one detail and check the outcome. The round-trip tests rely on
 * PointImpl::is_equal, whose own rules the first table sets out. Documents are read both as Point,
 * which can hold a region, and as ExactPoint, which cannot, and failures are told apart by their
 * message or exception type.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <velkor/error.hpp>
#include <velkor/targets/point.hpp>
#include <velkor/targets/point_impl.hpp>

#include "support/error_of.hpp"
#include "support/not_a_number.hpp"

using nlohmann::json;
using velkor::CartesianRegion;
using velkor::CartesianRegionBound;
using velkor::CartesianWaypoint;
using velkor::ExactPoint;
using velkor::Frame;
using velkor::MultiRobotPoint;
using velkor::Point;
using velkor::PointImpl;
using velkor::Region;
using velkor::VelkorError;
using velkor::Waypoint;
using Values = std::vector<double>;
using velkor::testing::expect_error;

namespace {

using velkor::testing::not_a_number;

// One entry is a plain joint vector, one a Cartesian waypoint with a reference and one a moving
// joint waypoint. The JSON tests depend on these keys and forms: "left" must be a joint target and
// "right" a Cartesian one.
MultiRobotPoint two_arms_and_tool() {
    MultiRobotPoint point;
    point.map["left"] = Values{0.1, 0.2};
    point.map["right"] = CartesianWaypoint(Frame::from_euler(0.4, 0.1, 0.3, 0, 1, 0), Values{1, 2, 3});
    point.map["tool"] = Waypoint(Values{0.5}, Values{0.25});
    return point;
}

// Gives every pair of position bounds a different width and adds a reference configuration, so a
// bound that is swapped or dropped changes the result.
CartesianRegion cartesian_region() {
    CartesianRegion region(CartesianRegionBound{-1, -2, -3, 0.1, 0.2}, CartesianRegionBound{1, 2, 3, 0.3, 0.4},
                           CartesianRegionBound{-0.5, -0.5, -0.5, 0, 0}, CartesianRegionBound{0.5, 0.5, 0.5, 0, 0},
                           Values{0.0, 1.0});
    // The frame differs from the identity in translation and rotation; with an identity frame,
    // losing it on the way through JSON would go unnoticed.
    region.origin = Frame::from_euler(1, 2, 3, 0.1, 0.2, 0.3);
    return region;
}

}  // namespace

TEST(PointEquality, Table) {
    Region const box(Values{0, 0}, Values{1, 1});
    // Each variant starts as a copy and differs in one place, so an unequal result can come from
    // that place alone.
    Region other_box = box;
    other_box.max_position[1] = 2;
    CartesianRegion const cartesian = cartesian_region();
    CartesianRegion turned = cartesian;
    // Turns the region's frame by 0.1 rad about z and leaves the bounds as they are: equal bounds
    // in different frames describe different regions.
    turned.origin = Frame(Frame::Rz(0.1) * turned.origin);
    CartesianRegion wider = cartesian;
    wider.max_position.gamma = 1.0;
    MultiRobotPoint const arms = two_arms_and_tool();
    MultiRobotPoint moved = arms;
    moved.map["left"] = Values{0.1, 0.3};
    // Still three entries with the same targets, but "tool" is now called "other". Comparing the
    // number of entries or their targets without the keys would wrongly find these equal.
    MultiRobotPoint renamed = arms;
    renamed.map["other"] = renamed.map.at("tool");
    renamed.map.erase("tool");
    CartesianWaypoint const pose(Frame::from_euler(0.4, 0.1, 0.3, 0, 1, 0));

    struct Case {
        char const* name;
        Point a;
        Point b;
        bool equal;
    };
    // A bare joint vector equals a waypoint with the same position at rest, but not one with
    // velocity. NaN differs from itself, so a point holding one is unequal even to its copy. Poses
    // are compared with a tolerance: a shift of 1e-5 along x still counts as equal, one of 1e-3
    // does not.
    std::vector<Case> const cases{
        {"joint positions", Values{0, 0}, Values{0, 0}, true},
        {"joint positions of other lengths", Values{0, 0}, Values{0, 0, 0}, false},
        {"joint position and the waypoint at rest", Values{0.1, 0.2}, Waypoint{0.1, 0.2}, true},
        {"joint position and a moving waypoint", Values{0.1}, Waypoint(Values{0.1}, Values{1.0}), false},
        {"NaN joint position and itself", Values{not_a_number}, Values{not_a_number}, false},
        {"NaN waypoint and itself", Waypoint{not_a_number, 0.0}, Waypoint{not_a_number, 0.0}, false},
        {"Cartesian waypoints", pose, CartesianWaypoint(Frame(Frame::x(1e-5) * pose.position)), true},
        {"distant Cartesian waypoints", pose, CartesianWaypoint(Frame(Frame::x(1e-3) * pose.position)), false},
        {"multi-robot point and its copy", arms, MultiRobotPoint(arms), true},
        {"multi-robot points with another entry", arms, moved, false},
        {"multi-robot points with other arms", arms, renamed, false},
        {"region and its copy", box, Region(box), true},
        {"regions with other bounds", box, other_box, false},
        {"Cartesian region and its copy", cartesian, CartesianRegion(cartesian), true},
        {"Cartesian regions in other frames", cartesian, turned, false},
        {"Cartesian regions with other angles", cartesian, wider, false},
        {"waypoint and region", Waypoint{0.5, 0.5}, box, false},
        {"joint and Cartesian region", box, cartesian, false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(PointImpl::is_equal(c.a, c.b), c.equal) << c.name;
        // The same pair with its sides swapped, because the two sides may hold different
        // alternatives and the result must not depend on which comes first.
        EXPECT_EQ(PointImpl::is_equal(c.b, c.a), c.equal) << c.name;
    }
    // ExactPoint follows the same rules as Point, including the one for NaN.
    EXPECT_TRUE(PointImpl::is_equal(ExactPoint(arms), ExactPoint(MultiRobotPoint(arms))));
    EXPECT_FALSE(PointImpl::is_equal(ExactPoint(Values{not_a_number}), ExactPoint(Values{not_a_number})));
}

TEST(PointJson, JointPositionIsWrittenAsAWaypointAtRest) {
    json const j = Point(Values{1, 2});
    // The JSON library keeps object keys sorted, so the exact text does not depend on the order in
    // which the fields are written. The velocity and acceleration are filled with one zero per
    // joint.
    EXPECT_EQ(j.dump(),
              R"({"acceleration":[0.0,0.0],"class":"point","position":[1.0,2.0],"space":"joint",)"
              R"("type":"waypoint","velocity":[0.0,0.0]})");
    Point const back = j.get<Point>();
    // Alternative 1 is Waypoint: the document does not record that it came from a bare vector, so
    // the value comes back equal but in another form.
    ASSERT_EQ(back.index(), 1u);
    EXPECT_EQ(std::get<Waypoint>(back).position, (Values{1, 2}));
    EXPECT_EQ(j.get<ExactPoint>().index(), 1u);
}

TEST(PointJson, EveryKindReadsBackEqual) {
    Waypoint moving(Values{0.1, 0.2}, Values{0.3, 0.4});
    // Set by hand, as the constructor call above gives position and velocity only.
    moving.acceleration = {0.5, 0.6};
    // Covers corner cases too: a waypoint with an empty velocity, a region without bounds and a
    // Cartesian waypoint made from a pose alone.
    std::vector<Point> const points{
        Values{1, 2},
        moving,
        Waypoint(Values{0.5}, Values{}),
        CartesianWaypoint(Frame::from_euler(0.1, 0.2, 0.3, 0.4, 0.5, 0.6), Frame::x(0.1), Frame::Ry(0.2), Values{1}),
        CartesianWaypoint(Frame::z(0.5)),
        two_arms_and_tool(),
        Region(Values{-1, -2}, Values{1, 2}, Values{-3, -4}, Values{3, 4}, Values{-5, -6}, Values{5, 6}),
        Region(),
        cartesian_region(),
    };
    for (std::size_t k = 0; k < points.size(); ++k) {
        json const j = points[k];
        EXPECT_EQ(j.at("class"), "point") << k;
        // Going through text and not just the json object also checks that the printed numbers
        // keep enough digits.
        Point const back = json::parse(j.dump()).get<Point>();
        EXPECT_TRUE(PointImpl::is_equal(back, points[k])) << k << ": " << j.dump();
        // Writing the result again must give the same document, which also catches a written field
        // that is_equal might not look at.
        EXPECT_EQ(json(back), j) << k;
        // Alternative 3 is the multi-robot point, and the regions come after it; ExactPoint has no
        // place for those.
        if (points[k].index() < 4) {
            ExactPoint const exact = std::visit(
                [](auto const& target) -> ExactPoint {
                    // std::visit compiles the lambda for all alternatives, the regions included,
                    // so the conversion has to be chosen at compile time. The empty vector only
                    // gives the other branch something to return.
                    if constexpr (std::is_constructible_v<ExactPoint, decltype(target)>) {
                        return target;
                    } else {
                        return Values{};
                    }
                },
                points[k]);
            // The same target must give the same document whether it is written as Point or as
            // ExactPoint.
            json const je = exact;
            EXPECT_EQ(je, j) << k;
            EXPECT_TRUE(PointImpl::is_equal(je.get<ExactPoint>(), exact)) << k;
        }
    }
}

TEST(PointJson, CartesianDetails) {
    CartesianWaypoint const plain(Frame::from_translation(1, 2, 3));
    json j = plain;
    // Optional fields that are not set leave no key behind, so the reader must cope with their
    // absence.
    EXPECT_FALSE(j.contains("reference_config"));
    EXPECT_FALSE(j.contains("origin"));
    EXPECT_FALSE(j.contains("name"));
    CartesianWaypoint const back = j.get<CartesianWaypoint>();
    EXPECT_FALSE(back.reference_config.has_value());
    EXPECT_EQ(back.origin.matrix(), plain.position.matrix());  // no "origin": the position
    // Added to the document by hand, "origin" is taken as given and no longer falls back to the
    // position.
    j["origin"] = Frame::z(5.0);
    j["name"] = "above";
    CartesianWaypoint const placed = j.get<CartesianWaypoint>();
    EXPECT_EQ(placed.origin.translation(), Eigen::Vector3d(0, 0, 5));
    EXPECT_EQ(placed.name, "above");

    json region = cartesian_region();
    // A region stores its frame under "frame_origin", unlike a waypoint, which uses "origin".
    EXPECT_EQ(region.at("frame_origin"), json(cartesian_region().origin));
    EXPECT_FALSE(region.contains("origin"));
    region.erase("frame_origin");
    // Reading into an existing region without "frame_origin" leaves its frame at x = 7, whereas
    // get() starts from a new region, whose frame is the identity.
    CartesianRegion kept(Frame::x(7.0));
    velkor::from_json(region, kept);
    EXPECT_EQ(kept.origin.translation(), Eigen::Vector3d(7, 0, 0));
    EXPECT_EQ(region.get<CartesianRegion>().origin.matrix(), Eigen::Matrix4d::Identity());

    json no_reference = CartesianRegion(CartesianRegionBound{}, CartesianRegionBound{1, 1, 1, 0, 0});
    EXPECT_FALSE(no_reference.contains("reference_config"));
    EXPECT_EQ(no_reference.at("max_position"), json::parse(R"({"alpha":0.0,"gamma":0.0,"x":1.0,"y":1.0,"z":1.0})"));
}

TEST(PointJson, MultiRobotForms) {
    json const exact = ExactPoint(two_arms_and_tool());
    EXPECT_EQ(exact.at("type"), "waypoint");
    // A multi-robot point shares its "type" with the other waypoints and has no "space"; the
    // "points" key is what tells it apart.
    EXPECT_FALSE(exact.contains("space"));
    EXPECT_EQ(exact.at("points").at("left").at("space"), "joint");
    EXPECT_EQ(exact.at("points").at("right").at("space"), "cartesian");

    // Written as a Point it carries its entries and reads back whole.
    json const as_point = Point(two_arms_and_tool());
    EXPECT_EQ(as_point, exact);
    Point const back = as_point.get<Point>();
    ASSERT_EQ(back.index(), 3u);
    EXPECT_EQ(std::get<MultiRobotPoint>(back).map.size(), 3u);

    json listed = exact;
    // The entries may also come as a list, in which case their indices, "0" and "1", become the
    // keys.
    listed["points"] = json::array({exact["points"]["left"], exact["points"]["tool"]});
    MultiRobotPoint const indexed = listed.get<MultiRobotPoint>();
    ASSERT_EQ(indexed.map.size(), 2u);
    // A key occurs at most once in the map, so the sum is 2 only if both are there.
    EXPECT_EQ(indexed.map.count("0") + indexed.map.count("1"), 2u);

    // An item that is itself a multi-robot point is refused by name rather
    // than lost, however deep it nests, before its own items are read.
    json nested = exact;
    nested["points"]["inner"] = exact;
    expect_error([&] { nested.get<ExactPoint>(); }, "environment",
                 "The entry 'inner' of a multi-robot point cannot be another multi-robot point.");
    json deep = exact;
    // Wraps the document 5000 times. Moving it in and out avoids copying the growing tree at each
    // step, and a reader that descended before checking would recurse just as deep.
    for (int level = 0; level < 5000; ++level) {
        json outer{{"type", "waypoint"}, {"points", json::object()}};
        outer["points"]["arm"] = std::move(deep);
        deep = std::move(outer);
    }
    expect_error([&] { deep.get<ExactPoint>(); }, "environment",
                 "The entry 'arm' of a multi-robot point cannot be another multi-robot point.");
    // A null "points" means no entries, while a number there is an error, as the table in the next
    // test shows.
    json null_points = exact;
    null_points["points"] = nullptr;
    EXPECT_TRUE(null_points.get<MultiRobotPoint>().map.empty());
}

TEST(PointJson, UnknownKindsAndMissingKeysAreErrors) {
    json const waypoint = Point(Waypoint{1.0});
    // Both helpers take the document by value, so the shared waypoint stays whole and calls can be
    // nested.
    auto const with = [&](json base, std::string const& key, json value) {
        base[key] = std::move(value);
        return base;
    };
    auto const without = [&](json base, std::string const& key) {
        base.erase(key);
        return base;
    };
    struct Case {
        char const* name;
        json document;
        bool exact;
        std::string message;
    };
    // While the kind is being worked out, the message names what was asked for, "point" or "exact
    // point"; once fields are read, it names the concrete kind. A multi-robot document without
    // "points" is taken for a single waypoint and so reported as lacking "space".
    std::vector<Case> const cases{
        {"capitalised type", with(waypoint, "type", "Waypoint"), false,
         "Invalid value 'Waypoint' of key 'type' in point."},
        {"region as exact point", with(with(waypoint, "type", "region"), "space", "joint"), true,
         "Invalid value 'region' of key 'type' in exact point."},
        {"unknown space", with(waypoint, "space", "polar"), true,
         "Invalid value 'polar' of key 'space' in exact point."},
        {"unknown region space", with(json(Point(Region())), "space", "world"), false,
         "Invalid value 'world' of key 'space' in point."},
        {"type not a string", with(waypoint, "type", 3), false, "Invalid value '3' of key 'type' in point."},
        {"missing type", without(waypoint, "type"), false, "Missing key 'type' in point."},
        {"missing space", without(waypoint, "space"), true, "Missing key 'space' in exact point."},
        {"missing velocity", without(waypoint, "velocity"), false, "Missing key 'velocity' in waypoint."},
        {"missing bound", without(json(Point(Region())), "max_velocity"), false,
         "Missing key 'max_velocity' in region."},
        {"missing Cartesian frame", without(json(Point(CartesianWaypoint())), "acceleration"), true,
         "Missing key 'acceleration' in Cartesian waypoint."},
        {"missing points", without(json(ExactPoint(two_arms_and_tool())), "points"), true,
         "Missing key 'space' in exact point."},
        {"points of another kind", with(json(ExactPoint(two_arms_and_tool())), "points", 5), true,
         "Invalid value '5' of key 'points' in multi-robot point."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.exact) {
            expect_error([&] { c.document.get<ExactPoint>(); }, "environment", c.message);
        } else {
            expect_error([&] { c.document.get<Point>(); }, "environment", c.message);
        }
    }

    // A known key with a value of the wrong type surfaces as the JSON library's own type error and
    // not as a VelkorError.
    EXPECT_THROW(with(waypoint, "position", "up").get<Point>(), json::type_error);
}

TEST(PointJson, ReadingIntoAMultiRobotPointKeepsItsEntries) {
    // The map is not cleared first: reading into a map that already has an
    // entry under a key keeps that entry.
    json const exact = ExactPoint(two_arms_and_tool());
    struct Case {
        char const* name;
        MultiRobotPoint before;
        decltype(MultiRobotPoint::map) after;
    };
    MultiRobotPoint stale;
    stale.map["left"] = Values{9.0};
    stale.map["gone"] = Values{9.0};
    // Four entries result: "left" and "gone" keep their old 9.0, while "right" and "tool" come
    // from the document.
    auto expected_over_stale = two_arms_and_tool().map;
    expected_over_stale["left"] = Values{9.0};
    expected_over_stale["gone"] = Values{9.0};
    std::vector<Case> const cases{
        {"an empty map gets the document's entries", MultiRobotPoint(), two_arms_and_tool().map},
        {"an entry under another key is kept beside them, one under a named key is kept instead", stale,
         expected_over_stale},
    };
    for (auto const& c : cases) {
        MultiRobotPoint point = c.before;
        velkor::from_json(exact, point);
        // Equal sizes, together with finding each expected key below, show that no extra entry is
        // left.
        ASSERT_EQ(point.map.size(), c.after.size()) << c.name;
        for (auto const& [arm, target] : c.after) {
            ASSERT_TRUE(point.map.count(arm)) << c.name << ": " << arm;
            // Map entries are a variant of their own, so each is converted to ExactPoint before
            // is_equal can take it.
            auto const exact_point = [](auto const& value) { return ExactPoint(value); };
            EXPECT_TRUE(PointImpl::is_equal(std::visit(exact_point, point.map.at(arm)), std::visit(exact_point, target)))
                << c.name << ": " << arm;
        }
    }
}

TEST(PointJson, ABoundMissingAKeyIsTheJsonLibrarysKeyNotFoundError) {
    // All five bound keys are required, looked up with the JSON library's
    // checked access: a missing one raises its key-not-found error.
    for (char const* key : {"x", "y", "z", "gamma", "alpha"}) {
        for (char const* bound : {"min_position", "max_velocity", "max_acceleration"}) {
            // Built anew for each of the 15 pairs of key and bound, so that exactly one key is
            // missing at a time.
            json region = Point(cartesian_region());
            region[bound].erase(key);
            EXPECT_THROW(region.get<Point>(), json::out_of_range) << bound << " without " << key;
        }
    }
}
