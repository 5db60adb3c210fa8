#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <nlohmann/json_fwd.hpp>

namespace velkor {

// A feed-forward network evaluated in single precision.
class NeuralNetwork {
public:
    std::string version;

    // Replaces x by the network's output.
    virtual void forward(Eigen::VectorXf& x) const = 0;

    // A JSON array of numbers as a vector.
    static Eigen::VectorXf read_vector(nlohmann::json const& value);
    // A JSON array of rows (arrays of numbers) as a matrix, one row per inner array.
    static Eigen::MatrixXf read_matrix(nlohmann::json const& value);

protected:
    // Networks are owned through shared pointers made for their concrete type,
    // whose control block runs the concrete destructor; deleting through this
    // base is not allowed.
    NeuralNetwork() = default;
    explicit NeuralNetwork(std::string network_version) : version(std::move(network_version)) {}
    ~NeuralNetwork() = default;
};

// Three layers: tanh(weight0 x + bias0), tanh(weight1 . + bias1), weight2 . + bias2.
// The constructor rejects parameters whose layers do not chain 2n -> h0 -> h1 -> n;
// final, as its destructor is that of the concrete type.
class NeuralNetworkV1 final : public NeuralNetwork {
public:
    Eigen::MatrixXf weight0;
    Eigen::VectorXf bias0;
    Eigen::MatrixXf weight1;
    Eigen::VectorXf bias1;
    Eigen::MatrixXf weight2;
    Eigen::VectorXf bias2;

    NeuralNetworkV1(std::string const& nn_version, nlohmann::json const& parameters);

    void forward(Eigen::VectorXf& x) const override;
};

// Proposes intermediate positions of a point-to-point motion from its start
// and goal joint positions.
class Policy {
public:
    std::shared_ptr<NeuralNetwork> network;
    int policy_type = 0;  // 0: start-goal position

    Policy(std::string const& policy_version, std::string const& nn_version, nlohmann::json const& parameters);

    // One intermediate position: the midpoint of start and goal plus the network's offset.
    std::vector<Eigen::VectorXf> forwardDefault(Eigen::VectorXf const& start, Eigen::VectorXf const& goal) const;
};

}  // namespace velkor
