#pragma once

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// KUKA KR6 R700 sixx: six joints, ortho-parallel base, spherical wrist; closed-form inverse kinematics.
class KukaKR6R700sixx : public CatalogueModel<KukaKR6R700sixx, kinematics::AnalyticIK, 7> {
public:
    KukaKR6R700sixx();
};

extern template class CatalogueModel<KukaKR6R700sixx, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
