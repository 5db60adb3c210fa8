#pragma once

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// Fanuc LR Mate 200iD/7L: six joints, ortho-parallel base, spherical wrist; closed-form inverse kinematics.
class FanucLRMate200iD7L : public CatalogueModel<FanucLRMate200iD7L, kinematics::AnalyticIK, 7> {
public:
    FanucLRMate200iD7L();
};

extern template class CatalogueModel<FanucLRMate200iD7L, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
