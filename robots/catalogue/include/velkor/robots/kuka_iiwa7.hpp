#pragma once

#include "velkor/kinematics/numeric_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// KUKA LBR iiwa 7: seven joints about the z axes of their links, four of them turning against their angle; numeric inverse kinematics.
class KukaIiwa7 : public CatalogueModel<KukaIiwa7, kinematics::NumericIK, 8> {
public:
    KukaIiwa7();
};

extern template class CatalogueModel<KukaIiwa7, kinematics::NumericIK, 8>;

}  // namespace velkor::robots
