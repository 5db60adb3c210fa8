#pragma once

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// Yaskawa GP50: six joints, ortho-parallel base, spherical wrist; closed-form inverse kinematics.
class YaskawaGP50 : public CatalogueModel<YaskawaGP50, kinematics::AnalyticIK, 7> {
public:
    YaskawaGP50();
};

extern template class CatalogueModel<YaskawaGP50, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
