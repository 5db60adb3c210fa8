/*
 * Checks how a policy is built from JSON parameters and what it proposes between a start and a
 * goal. The constructor checks both version strings before it reads the weights and biases, and
 * then checks that the layer shapes chain. A proposal joins start and goal into one input, runs it
 * through two tanh layers and a linear one, and adds the resulting offset to the midpoint. Most
 * cases take one small valid network, damage a single entry and compare the whole error message,
 * so its shapes and the wording of the messages must change together.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <velkor/error.hpp>
#include <velkor/policy.hpp>

#include "support/error_of.hpp"

namespace velkor {
namespace {

using nlohmann::json;
using velkor::testing::expect_error;

// Networks are destroyed only as their concrete type, through the shared
// pointer that made them.
static_assert(!std::is_destructible_v<NeuralNetwork>);
// No class can derive from a final one, so the concrete type that the shared pointer destroys is
// the whole object.
static_assert(std::is_final_v<NeuralNetworkV1>);

// The spelling has to match exactly: a trailing space or a capital letter makes it an unknown
// version.
std::string const policy_version = "start-goal-position";

// One joint, hidden layers of 2 and 3 units; no matrix is symmetric, so a
// transposed read shows.
json small_network() {
    // The outer pairs of string and value become a JSON object, the inner lists of numbers become
    // arrays. The two columns of weight0 take the start and the goal of the one joint, weight1 is
    // 3 x 2 and weight2 is 1 x 3; each bias has as many values as its matrix has rows. Expected
    // messages further down quote these sizes.
    return {
        {"weight0", {{0.5, -0.25}, {0.75, 1.5}}},
        {"bias0", {0.1, -0.2}},
        {"weight1", {{1.0, -1.0}, {0.5, 2.0}, {-1.5, 0.25}}},
        {"bias1", {0.0, 0.3, -0.1}},
        {"weight2", {{0.2, -0.4, 0.6}}},
        {"bias2", {0.05}},
    };
}

// The map only views the memory of the given values; returning a VectorXf copies them, so the
// result outlives a temporary argument.
Eigen::VectorXf vec(std::vector<float> const& values) {
    return Eigen::Map<Eigen::VectorXf const>(values.data(), static_cast<Eigen::Index>(values.size()));
}

// The case with both strings wrong expects the message about the policy version, which fixes the
// order of the two checks.
TEST(PolicyTest, OnlyTheKnownVersionsAreAccepted) {
    struct Case {
        std::string policy;
        std::string network;
        std::string message;
    };
    // Parameters that could not be read show that the versions are checked first.
    for (auto const& c : {Case{"start-goal-position ", "v1", "Unknown policy version 'start-goal-position '"},
                          Case{"Start-Goal-Position", "v1", "Unknown policy version 'Start-Goal-Position'"},
                          Case{"", "v2", "Unknown policy version ''"},
                          Case{policy_version, "v2", "Unknown version 'v2'"},
                          Case{policy_version, "V1", "Unknown version 'V1'"},
                          Case{policy_version, "v1 ", "Unknown version 'v1 '"}}) {
        SCOPED_TRACE(::testing::Message() << c.policy << c.network);
        // The null JSON would raise a type error as soon as a weight was looked up, so getting the
        // version message proves that no parameter was touched.
        expect_error([&] { Policy(c.policy, c.network, json()); }, "motion-plan", c.message);
    }
    Policy const policy(policy_version, "v1", small_network());
    EXPECT_EQ(policy.policy_type, 0);
    ASSERT_TRUE(policy.network);
    EXPECT_EQ(policy.network->version, "v1");
}

// With all weights and biases zero, each layer gives tanh(0) = 0 and the offset vanishes, which
// leaves the midpoint alone: (0.7, -0.4, 0.65) for the values below.
TEST(PolicyTest, ZeroNetworkProposesTheMidpoint) {
    json parameters = {
        {"weight0", json::array()}, {"bias0", {0, 0}}, {"weight1", {{0, 0}}}, {"bias1", {0}}, {"weight2", json::array()}, {"bias2", {0, 0, 0}},
    };
    // Two rows of six columns: three joints for the start and three for the goal. The three rows
    // of weight2 must then equal half of those columns.
    for (int i = 0; i < 2; ++i) parameters["weight0"].push_back({0, 0, 0, 0, 0, 0});
    for (int i = 0; i < 3; ++i) parameters["weight2"].push_back({0});
    Policy const policy(policy_version, "v1", parameters);
    Eigen::VectorXf const start = vec({0.3f, -1.2f, 2.0f});
    Eigen::VectorXf const goal = vec({1.1f, 0.4f, -0.7f});
    auto const proposals = policy.forwardDefault(start, goal);
    ASSERT_EQ(proposals.size(), 1u);
    Eigen::VectorXf const midpoint = (start + goal) * 0.5f;
    // Exact equality holds because adding a zero offset brings no rounding; the midpoint must be
    // computed in floats here as well.
    EXPECT_EQ(proposals[0], midpoint);
}

// The reference is computed in double while the network works in floats, hence the tolerance of
// 1e-6.
TEST(PolicyTest, SmallNetworkMatchesAHandComputation) {
    Policy const policy(policy_version, "v1", small_network());
    double const start = 0.4;
    double const goal = -1.3;
    // The arguments are 0.2 + 0.325 + 0.1 = 0.625 and 0.3 - 1.95 - 0.2 = -1.85, so h0 is about
    // (0.555, -0.952). The start comes first in the input; swapping it with the goal would give
    // other values.
    double const h0[2] = {std::tanh(0.5 * start - 0.25 * goal + 0.1), std::tanh(0.75 * start + 1.5 * goal - 0.2)};
    double const h1[3] = {std::tanh(1.0 * h0[0] - 1.0 * h0[1] + 0.0), std::tanh(0.5 * h0[0] + 2.0 * h0[1] + 0.3),
                          std::tanh(-1.5 * h0[0] + 0.25 * h0[1] - 0.1)};
    // The last layer has no tanh, so an offset is not confined to the range from -1 to 1. Here it
    // is about 0.084, which moves the midpoint of -0.45 to about -0.366.
    double const offset = 0.2 * h1[0] - 0.4 * h1[1] + 0.6 * h1[2] + 0.05;

    auto const proposals = policy.forwardDefault(vec({float(start)}), vec({float(goal)}));
    ASSERT_EQ(proposals.size(), 1u);
    ASSERT_EQ(proposals[0].size(), 1);
    EXPECT_NEAR(proposals[0](0), 0.5 * (start + goal) + offset, 1e-6);

    // The forward pass works in place: the vector goes in with the two joined inputs and comes out
    // resized to the one offset, without the midpoint.
    Eigen::VectorXf x = vec({float(start), float(goal)});
    policy.network->forward(x);
    ASSERT_EQ(x.size(), 1);
    EXPECT_NEAR(x(0), offset, 1e-6);
}

// Only the outer sizes are tied to the joints: four columns in weight0 and two rows in weight2. A
// zero input with zero hidden biases keeps both hidden layers at zero, so the result is exactly
// bias2.
TEST(PolicyTest, AnyHiddenSizesAreAccepted) {
    // Two joints, hidden layers of 1 and 4 units.
    json const parameters = {
        {"weight0", {{0.1, 0.2, 0.3, 0.4}}},
        {"bias0", {0.0}},
        {"weight1", {{1.0}, {2.0}, {3.0}, {4.0}}},
        {"bias1", {0, 0, 0, 0}},
        {"weight2", {{1, 0, 0, 0}, {0, 0, 0, 1}}},
        {"bias2", {0.5, -0.5}},
    };
    Policy const policy(policy_version, "v1", parameters);
    auto const proposals = policy.forwardDefault(vec({0, 0}), vec({0, 0}));
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0], vec({0.5f, -0.5f}));
}

// Eigen stores matrices by column unless told otherwise, so copying the six numbers straight into
// its memory would put 2 at (1, 0) and 5 at (0, 2), where 4 and 3 are expected.
TEST(PolicyTest, MatricesAreReadRowByRow) {
    Eigen::MatrixXf const m = NeuralNetwork::read_matrix(json{{1, 2, 3}, {4, 5, 6}});
    ASSERT_EQ(m.rows(), 2);
    ASSERT_EQ(m.cols(), 3);
    EXPECT_EQ(m(0, 2), 3.0f);
    EXPECT_EQ(m(1, 0), 4.0f);
    // The reader accepts an empty array as a matrix of size zero; it is the shape check of the
    // policy that refuses it.
    EXPECT_EQ(NeuralNetwork::read_matrix(json::array()).size(), 0);
    EXPECT_EQ(NeuralNetwork::read_vector(json{1.5, -2}), vec({1.5f, -2.0f}));
    expect_error([] { NeuralNetwork::read_matrix(json{{1, 2}, {3, 4, 5}}); },
                 "motion-plan", "The matrix has rows of different lengths: row 0 has 2 values, row 1 has 3.");
}

// Parameters are kept as floats: a number beyond their range is refused
// rather than converted (which is undefined); the largest float is taken.
TEST(PolicyTest, NumbersBeyondTheRangeOfAFloatAreRefused) {
    double const largest = std::numeric_limits<float>::max();
    // The value 3.5e38 lies just above the largest float, about 3.4e38, so the bound itself is
    // tested and not only huge numbers.
    for (double const number : {1e300, -1e300, 3.5e38, double(INFINITY)}) {
        SCOPED_TRACE(number);
        expect_error([&] { NeuralNetwork::read_matrix(json{{1.0, number}}); }, "motion-plan",
                     "The matrix holds a number beyond the range of a float.");
        expect_error([&] { NeuralNetwork::read_vector(json{number}); }, "motion-plan",
                     "The vector holds a number beyond the range of a float.");
        // One matrix and one vector, since each kind has its own reader; through the policy, the
        // message names the parameter instead of saying just matrix or vector.
        for (char const* key : {"weight1", "bias1"}) {
            json parameters = small_network();
            // The first element of a weight is a row, that of a bias is already a number, so the
            // bad value goes one level deeper for a weight.
            if (parameters[key][0].is_array()) {
                parameters[key][0][0] = number;
            } else {
                parameters[key][0] = number;
            }
            expect_error([&] { Policy(policy_version, "v1", parameters); }, "motion-plan",
                         "The policy parameter '" + std::string(key) + "' holds a number beyond the range of a float.");
        }
    }
    EXPECT_EQ(NeuralNetwork::read_vector(json{largest, -largest}),
              vec({std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()}));
}

// Each case changes one entry of the valid network, so the sizes named in a message come from the
// untouched neighbours. For example, weight1 has three rows, so bias1 with two values must be told
// that it needs 3.
TEST(PolicyTest, ParametersWhoseLayersDoNotChainAreRejected) {
    struct Case {
        char const* key;
        json value;  // null removes the key
        std::string message;
    };
    std::string const p = "The policy parameter ";
    std::vector<Case> const cases = {
        {"weight0", nullptr, "Missing key 'weight0' in the policy parameters."},
        {"bias2", nullptr, "Missing key 'bias2' in the policy parameters."},
        {"weight0", json::array(),
         p + "'weight0' has the shape 0 x 0, but must have at least one row and an even, positive number of columns (start and goal)."},
        {"weight0", {json::array()},
         p + "'weight0' has the shape 1 x 0, but must have at least one row and an even, positive number of columns (start and goal)."},
        {"weight0", {{1, 2, 3}, {4, 5, 6}},
         p + "'weight0' has the shape 2 x 3, but must have at least one row and an even, positive number of columns (start and goal)."},
        {"weight0", {{1, 2}, {3}}, p + "'weight0' has rows of different lengths: row 0 has 2 values, row 1 has 1."},
        {"weight1", {{1, 2}, {3, 4}, {5}}, p + "'weight1' has rows of different lengths: row 0 has 2 values, row 2 has 1."},
        {"bias0", json::array(), p + "'bias0' has 0 values, but must have 2 (the rows of 'weight0')."},
        {"bias0", {1, 2, 3}, p + "'bias0' has 3 values, but must have 2 (the rows of 'weight0')."},
        {"weight1", {{1, 2, 3}}, p + "'weight1' has the shape 1 x 3, but must have at least one row and 2 columns (the rows of 'weight0')."},
        {"weight1", json::array(), p + "'weight1' has the shape 0 x 0, but must have at least one row and 2 columns (the rows of 'weight0')."},
        {"bias1", {1, 2}, p + "'bias1' has 2 values, but must have 3 (the rows of 'weight1')."},
        {"weight2", {{1, 2, 3}, {4, 5, 6}},
         p + "'weight2' has the shape 2 x 3, but must have 1 rows (half the columns of 'weight0') and 3 columns (the rows of 'weight1')."},
        {"weight2", {{1, 2}},
         p + "'weight2' has the shape 1 x 2, but must have 1 rows (half the columns of 'weight0') and 3 columns (the rows of 'weight1')."},
        {"bias2", {1, 2}, p + "'bias2' has 2 values, but must have 1 (half the columns of 'weight0')."},
    };
    // The network is built anew for each case, so that one damaged entry cannot hide or cause the
    // error of the next.
    for (auto const& c : cases) {
        json parameters = small_network();
        if (c.value.is_null()) {
            parameters.erase(c.key);
        } else {
            parameters[c.key] = c.value;
        }
        SCOPED_TRACE(::testing::Message() << c.key << " " << c.value);
        expect_error([&] { Policy(policy_version, "v1", parameters); }, "motion-plan", c.message);
    }
}

TEST(PolicyTest, WrongJsonTypesGiveTheLibrarysTypeErrors) {
    struct Case {
        char const* key;  // nullptr: the value replaces the whole parameter object
        json value;
        int id;
        std::string text;
    };
    // Error 305 comes from looking up a key in something that is not an object, 302 from reading a
    // value of the wrong type. The null case needs a lookup on a const object, because the
    // library's non-const operator[] would turn the null into an empty object instead of throwing.
    std::vector<Case> const cases = {
        {nullptr, "weights", 305, "cannot use operator[] with a string argument with string"},
        {nullptr, json::array(), 305, "cannot use operator[] with a string argument with array"},
        {nullptr, nullptr, 305, "cannot use operator[] with a string argument with null"},
        {"weight0", 3, 302, "type must be array, but is number"},
        {"weight2", {1, 2, 3}, 302, "type must be array, but is number"},
        {"bias0", {{"a", 1}}, 302, "type must be array, but is object"},
        {"bias1", {1, "x", 2}, 302, "type must be number, but is string"},
        {"weight1", {{1, nullptr}, {3, 4}, {5, 6}}, 302, "type must be number, but is null"},
    };
    for (auto const& c : cases) {
        json parameters = small_network();
        if (c.key == nullptr) {
            parameters = c.value;
        } else {
            parameters[c.key] = c.value;
        }
        // These errors reach the caller as the library's own exceptions, not as motion-plan
        // errors. The full text is compared, so building the library with JSON_DIAGNOSTICS, which
        // adds a path to its messages, would make the comparison fail.
        try {
            Policy(policy_version, "v1", parameters);
            ADD_FAILURE() << "no error for " << c.value;
        } catch (json::type_error const& e) {
            EXPECT_EQ(e.id, c.id) << c.value;
            EXPECT_EQ(std::string(e.what()), "[json.exception.type_error." + std::to_string(c.id) + "] " + c.text);
        }
    }
}

TEST(PolicyTest, InputsOfTheWrongSizeAreRejected) {
    Policy const policy(policy_version, "v1", small_network());
    struct Case {
        Eigen::VectorXf start;
        Eigen::VectorXf goal;
        std::string message;
    };
    // Equal lengths with a wrong sum are refused by the network, unequal lengths before it: 1 and
    // 2 values also add up to a wrong 3, yet the message is about start and goal.
    for (auto const& c : {Case{vec({1, 2}), vec({3, 4}), "The network takes 2 input values, but got 4."},
                          Case{Eigen::VectorXf(), Eigen::VectorXf(), "The network takes 2 input values, but got 0."},
                          Case{vec({1}), vec({2, 3}), "The start position has 1 values, but the goal position has 2."}}) {
        expect_error([&] { policy.forwardDefault(c.start, c.goal); }, "motion-plan", c.message);
    }
    Eigen::VectorXf x = vec({1, 2, 3});
    expect_error([&] { policy.network->forward(x); }, "motion-plan", "The network takes 2 input values, but got 3.");
    // A refused input keeps its size, so the check has to come before the vector is overwritten.
    EXPECT_EQ(x.size(), 3);
}

}  // namespace
}  // namespace velkor
