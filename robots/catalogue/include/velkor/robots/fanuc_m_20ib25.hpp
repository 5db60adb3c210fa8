#pragma once

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// Fanuc M-20iB/25: six joints, ortho-parallel base, spherical wrist; closed-form inverse kinematics.
class FanucM20iB25 : public CatalogueModel<FanucM20iB25, kinematics::AnalyticIK, 7> {
public:
    FanucM20iB25();
};

extern template class CatalogueModel<FanucM20iB25, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
