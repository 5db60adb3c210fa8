#pragma once

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// ABB IRB 1600-6/1.2: six joints, ortho-parallel base, spherical wrist; closed-form inverse kinematics.
class ABBIRB1600612 : public CatalogueModel<ABBIRB1600612, kinematics::AnalyticIK, 7> {
public:
    ABBIRB1600612();
};

extern template class CatalogueModel<ABBIRB1600612, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
