#pragma once

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// ABB IRB 4600-60/2.05: six joints, ortho-parallel base, spherical wrist; closed-form inverse kinematics.
class ABBIRB460060205 : public CatalogueModel<ABBIRB460060205, kinematics::AnalyticIK, 7> {
public:
    ABBIRB460060205();
};

extern template class CatalogueModel<ABBIRB460060205, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
