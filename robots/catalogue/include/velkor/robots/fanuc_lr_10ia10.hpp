#pragma once

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// Fanuc LR-10iA/10: six joints, ortho-parallel base, spherical wrist; closed-form inverse kinematics.
class FanucLR10iA10 : public CatalogueModel<FanucLR10iA10, kinematics::AnalyticIK, 7> {
public:
    FanucLR10iA10();
};

extern template class CatalogueModel<FanucLR10iA10, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
