#pragma once

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// Yaskawa GP12: six joints, ortho-parallel base, spherical wrist; closed-form inverse kinematics.
class YaskawaGP12 : public CatalogueModel<YaskawaGP12, kinematics::AnalyticIK, 7> {
public:
    YaskawaGP12();
};

extern template class CatalogueModel<YaskawaGP12, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
