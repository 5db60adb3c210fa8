#pragma once

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// KUKA KR70 R2100: six joints about the z axes of their frames, fixed turns between them; ortho-parallel
// base and spherical wrist with closed-form inverse kinematics.
class KukaKR70R2100 : public CatalogueModel<KukaKR70R2100, kinematics::AnalyticIK, 7> {
public:
    KukaKR70R2100();
};

extern template class CatalogueModel<KukaKR70R2100, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
