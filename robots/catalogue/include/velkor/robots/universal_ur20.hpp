#pragma once

#include "velkor/kinematics/ur_analytic_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// Universal Robots UR20: six joints, joints 2 to 4 parallel; closed-form inverse kinematics of the UR family.
class UniversalUR20 : public CatalogueModel<UniversalUR20, kinematics::URAnalyticIK, 7> {
public:
    UniversalUR20();
};

extern template class CatalogueModel<UniversalUR20, kinematics::URAnalyticIK, 7>;

}  // namespace velkor::robots
