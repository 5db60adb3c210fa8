#include "velkor/policy.hpp"

#include <nlohmann/json.hpp>

#include "velkor/error.hpp"

namespace velkor {

Eigen::VectorXf NeuralNetwork::read_vector(nlohmann::json const&) { throw VelkorError("motion-plan", "Policies are not available yet."); }
Eigen::MatrixXf NeuralNetwork::read_matrix(nlohmann::json const&) { throw VelkorError("motion-plan", "Policies are not available yet."); }

NeuralNetworkV1::NeuralNetworkV1(std::string const& nn_version, nlohmann::json const&) : NeuralNetwork(nn_version) {
    throw VelkorError("motion-plan", "Policies are not available yet.");
}

void NeuralNetworkV1::forward(Eigen::VectorXf&) const {}

Policy::Policy(std::string const&, std::string const&, nlohmann::json const&) {
    throw VelkorError("motion-plan", "Policies are not available yet.");
}

std::vector<Eigen::VectorXf> Policy::forwardDefault(Eigen::VectorXf const&, Eigen::VectorXf const&) const { return {}; }

}  // namespace velkor
