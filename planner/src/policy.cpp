/*
 * Builds a small neural network from JSON parameters and uses it to propose a joint position
 * between a start and a goal. The JSON numbers are narrowed to floats and gathered into Eigen
 * vectors and matrices; the network's constructor then checks that the layer shapes fit together,
 * so a network that exists can be evaluated without further shape checks than that of its input.
 * Policy picks the network by version strings, joins start and goal into one input, and reads the
 * output as an offset from their midpoint. Bad input ends in an exception.
 */
#include "velkor/policy.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/error.hpp"
#include "velkor/json_util.hpp"

namespace velkor {

namespace {

std::string const category = "motion-plan";

std::string shape(Eigen::Index rows, Eigen::Index cols) { return std::to_string(rows) + " x " + std::to_string(cols); }

// A list of numbers as floats; `what` names it in the error. Converting a
// number beyond the range of a float is undefined, so such a number is refused.
std::vector<float> floats(nlohmann::json const& values, std::string const& what) {
    auto const numbers = values.get<std::vector<double>>();
    std::vector<float> narrowed;
    narrowed.reserve(numbers.size());
    for (double const number : numbers) {
        // Checked on the double, before the cast: 1e39 is refused, since the largest float is
        // about 3.4e38, while 0.1 merely loses precision. Infinity fails the test too.
        if (std::abs(number) > std::numeric_limits<float>::max()) {
            throw VelkorError(category, what + " holds a number beyond the range of a float.");
        }
        narrowed.push_back(static_cast<float>(number));
    }
    return narrowed;
}

Eigen::VectorXf to_vector(std::vector<float> const& values) {
    Eigen::VectorXf vector(static_cast<Eigen::Index>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) vector(static_cast<Eigen::Index>(i)) = values[i];
    return vector;
}

// Rows of numbers as a matrix. Every row must have as many values as the
// first; `what` names the matrix in the error.
Eigen::MatrixXf rows_to_matrix(nlohmann::json const& value, std::string const& what) {
    std::vector<std::vector<float>> rows;
    for (auto const& row : value.get<std::vector<nlohmann::json>>()) rows.push_back(floats(row, what));
    // An empty list gives a 0 x 0 matrix rather than an error here; for network weights the
    // constructor's shape checks refuse it later.
    std::size_t const cols = rows.empty() ? 0 : rows.front().size();
    // Must come before the copy below, which indexes every row up to the length of row 0 and would
    // read past the end of a shorter one.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].size() != cols) {
            throw VelkorError(category, what + " has rows of different lengths: row 0 has " + std::to_string(cols) +
                                            " values, row " + std::to_string(i) + " has " +
                                            std::to_string(rows[i].size()) + ".");
        }
    }
    Eigen::MatrixXf matrix(static_cast<Eigen::Index>(rows.size()), static_cast<Eigen::Index>(cols));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = 0; j < cols; ++j) {
            matrix(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = rows[i][j];
        }
    }
    return matrix;
}

// The value of one network parameter. Parameters that are not an object keep
// the JSON library's own error for a lookup by name.
nlohmann::json const& parameter(nlohmann::json const& parameters, std::string const& key) {
    if (!parameters.is_object()) return parameters[key];
    return require_key(parameters, key, category, "the policy parameters");
}

Eigen::MatrixXf read_parameter_matrix(nlohmann::json const& parameters, std::string const& key) {
    return rows_to_matrix(parameter(parameters, key), "The policy parameter '" + key + "'");
}

Eigen::VectorXf read_parameter_vector(nlohmann::json const& parameters, std::string const& key) {
    return to_vector(floats(parameter(parameters, key), "The policy parameter '" + key + "'"));
}

// The caller works out `fits`; this only turns a failure into an error that shows the actual shape
// next to the expected one.
void check_matrix(Eigen::MatrixXf const& matrix, std::string const& key, std::string const& expected, bool fits) {
    if (!fits) {
        throw VelkorError(category, "The policy parameter '" + key + "' has the shape " +
                                        shape(matrix.rows(), matrix.cols()) + ", but must have " + expected + ".");
    }
}

void check_vector(Eigen::VectorXf const& vector, std::string const& key, Eigen::Index size, std::string const& origin) {
    if (vector.size() != size) {
        throw VelkorError(category, "The policy parameter '" + key + "' has " + std::to_string(vector.size()) +
                                        " values, but must have " + std::to_string(size) + " (" + origin + ").");
    }
}

}  // namespace

Eigen::VectorXf NeuralNetwork::read_vector(nlohmann::json const& value) {
    return to_vector(floats(value, "The vector"));
}

Eigen::MatrixXf NeuralNetwork::read_matrix(nlohmann::json const& value) { return rows_to_matrix(value, "The matrix"); }

// Reads all six parameters before any shape is compared, so a missing or malformed one is reported
// ahead of a mismatch. A throw anywhere means no network is constructed.
NeuralNetworkV1::NeuralNetworkV1(std::string const& nn_version, nlohmann::json const& parameters)
    : NeuralNetwork(nn_version),
      weight0(read_parameter_matrix(parameters, "weight0")),
      bias0(read_parameter_vector(parameters, "bias0")),
      weight1(read_parameter_matrix(parameters, "weight1")),
      bias1(read_parameter_vector(parameters, "bias1")),
      weight2(read_parameter_matrix(parameters, "weight2")),
      bias2(read_parameter_vector(parameters, "bias2")) {
    // The layers must chain, 2n -> h0 -> h1 -> n, so that forward never
    // leaves the data.
    Eigen::Index const h0 = weight0.rows();
    Eigen::Index const input = weight0.cols();
    // This check comes first because the later ones take their sizes from weight0.
    check_matrix(weight0, "weight0", "at least one row and an even, positive number of columns (start and goal)",
                 h0 > 0 && input > 0 && input % 2 == 0);
    // The evenness check makes this halving exact: 14 columns mean 7 joints, so weight2 needs 7
    // rows and bias2 needs 7 values.
    Eigen::Index const dof = input / 2;
    check_vector(bias0, "bias0", h0, "the rows of 'weight0'");
    check_matrix(weight1, "weight1", "at least one row and " + std::to_string(h0) + " columns (the rows of 'weight0')",
                 weight1.rows() > 0 && weight1.cols() == h0);
    Eigen::Index const h1 = weight1.rows();
    check_vector(bias1, "bias1", h1, "the rows of 'weight1'");
    check_matrix(weight2, "weight2",
                 std::to_string(dof) + " rows (half the columns of 'weight0') and " + std::to_string(h1) +
                     " columns (the rows of 'weight1')",
                 weight2.rows() == dof && weight2.cols() == h1);
    check_vector(bias2, "bias2", dof, "half the columns of 'weight0'");
}

// Works in place: `x` enters with start and goal, 2n values, and leaves with the n outputs,
// resized by the assignments on the way.
void NeuralNetworkV1::forward(Eigen::VectorXf& x) const {
    // Eigen checks sizes only by assertions, which release builds usually disable, so a wrong
    // input length is caught here.
    if (x.size() != weight0.cols()) {
        throw VelkorError(category, "The network takes " + std::to_string(weight0.cols()) + " input values, but got " +
                                        std::to_string(x.size()) + ".");
    }
    // Each product gets its own vector, so `x` is read in full before it is overwritten with a
    // result that may have another length.
    Eigen::VectorXf product = weight0 * x;
    x = product + bias0;
    x = x.array().tanh().matrix();
    product = weight1 * x;
    x = product + bias1;
    x = x.array().tanh().matrix();
    // The last layer has no tanh, so the outputs are not confined to the range -1 to 1 as the
    // hidden values are.
    product = weight2 * x;
    x = product + bias2;
}

// Both version strings are matched exactly, and before the parameters are read, so an unknown
// version is reported even if the parameters are malformed too.
Policy::Policy(std::string const& policy_version, std::string const& nn_version, nlohmann::json const& parameters) {
    if (policy_version != "start-goal-position") {
        throw VelkorError(category, "Unknown policy version '" + policy_version + "'");
    }
    policy_type = 0;
    if (nn_version != "v1") throw VelkorError(category, "Unknown version '" + nn_version + "'");
    network = std::make_shared<NeuralNetworkV1>(nn_version, parameters);
}

std::vector<Eigen::VectorXf> Policy::forwardDefault(Eigen::VectorXf const& start, Eigen::VectorXf const& goal) const {
    if (!network) throw VelkorError(category, "The policy has no network.");
    if (start.size() != goal.size()) {
        throw VelkorError(category, "The start position has " + std::to_string(start.size()) +
                                        " values, but the goal position has " + std::to_string(goal.size()) + ".");
    }
    Eigen::VectorXf input(start.size() + goal.size());
    // The order matters: the first half of weight0's columns multiplies the start, the second half
    // the goal. Swapping them would generally change the result.
    input.head(start.size()) = start;
    input.tail(goal.size()) = goal;
    network->forward(input);
    // `input` now holds the network's output, and its length must match before it is added to the
    // midpoint below.
    if (input.size() != start.size()) {
        throw VelkorError(category, "The network proposes " + std::to_string(input.size()) + " values for " +
                                        std::to_string(start.size()) + " joints.");
    }
    // The result is a list with one position. For a joint going from 0 to 1 with an output of 0.2,
    // it is 0.5 + 0.2 = 0.7. No joint limits are applied here.
    return {(start + goal) * 0.5f + input};
}

}  // namespace velkor
