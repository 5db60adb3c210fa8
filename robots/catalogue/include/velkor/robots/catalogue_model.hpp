#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "velkor/obstacle.hpp"
#include "velkor/robots/catalogue_arm.hpp"

namespace velkor::robots {

// What every catalogue model has beyond its data: a solver of kind `Solver`,
// shared with its clones; `Links` link obstacles built from its hull tables
// when the library loads; a clone of its own class; and inverse kinematics by
// its solver within its current limits. A model `M` derives from
// `CatalogueModel<M, Solver, Links>` and adds only its constructor. The
// members are compiled once per model, in the model's own source file.
template <class Model, class Solver, std::size_t Links>
class CatalogueModel : public CatalogueArm {
public:
    std::shared_ptr<Solver> ik_solver;

    // One obstacle per link, base first, built from the model's hull tables when the library loads.
    static std::array<Obstacle, Links> const default_link_obstacles;

    std::shared_ptr<Robot> clone() const override;
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) override;
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                             kinematics::IKFilter filter) override;

protected:
    using CatalogueArm::CatalogueArm;
};

}  // namespace velkor::robots
