#pragma once

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// ABB IRB 1300-7/1.4: six joints, ortho-parallel base, spherical wrist; closed-form inverse kinematics.
class ABBIRB1300714 : public CatalogueModel<ABBIRB1300714, kinematics::AnalyticIK, 7> {
public:
    ABBIRB1300714();
};

extern template class CatalogueModel<ABBIRB1300714, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
