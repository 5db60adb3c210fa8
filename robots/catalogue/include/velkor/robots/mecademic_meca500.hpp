#pragma once

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// Mecademic Meca500: six joints, ortho-parallel base, spherical wrist; closed-form inverse kinematics.
class MecademicMeca500 : public CatalogueModel<MecademicMeca500, kinematics::AnalyticIK, 7> {
public:
    MecademicMeca500();
};

extern template class CatalogueModel<MecademicMeca500, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
