#pragma once

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// Yaskawa HC20: six joints, no shoulder or elbow offset, spherical wrist; closed-form inverse kinematics.
// Its lower arm (link 2) is one obstacle of two convex pieces.
class YaskawaHC20 : public CatalogueModel<YaskawaHC20, kinematics::AnalyticIK, 7> {
public:
    YaskawaHC20();
};

extern template class CatalogueModel<YaskawaHC20, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
