#pragma once

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// ABB IRB 1200-5/0.9: six joints, ortho-parallel base, spherical wrist; closed-form inverse kinematics.
class ABBIRB1200590 : public CatalogueModel<ABBIRB1200590, kinematics::AnalyticIK, 7> {
public:
    ABBIRB1200590();
};

extern template class CatalogueModel<ABBIRB1200590, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
