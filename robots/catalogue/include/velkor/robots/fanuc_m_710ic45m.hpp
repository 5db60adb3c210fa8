#pragma once

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// Fanuc M-710iC/45M: six joints, ortho-parallel base, spherical wrist; closed-form inverse kinematics.
class FanucM710iC45M : public CatalogueModel<FanucM710iC45M, kinematics::AnalyticIK, 7> {
public:
    FanucM710iC45M();
};

extern template class CatalogueModel<FanucM710iC45M, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
