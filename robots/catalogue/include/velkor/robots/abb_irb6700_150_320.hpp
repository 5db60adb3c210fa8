#pragma once

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// ABB IRB 6700-150/3.20: six joints, ortho-parallel base, spherical wrist; closed-form inverse kinematics.
class ABBIRB6700150320 : public CatalogueModel<ABBIRB6700150320, kinematics::AnalyticIK, 7> {
public:
    ABBIRB6700150320();
};

extern template class CatalogueModel<ABBIRB6700150320, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
