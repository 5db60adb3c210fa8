#pragma once

#include "velkor/kinematics/numeric_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// UFactory xArm7: seven joints about the z axes of their links; numeric inverse kinematics.
class UfactoryXArm7 : public CatalogueModel<UfactoryXArm7, kinematics::NumericIK, 8> {
public:
    UfactoryXArm7();
};

extern template class CatalogueModel<UfactoryXArm7, kinematics::NumericIK, 8>;

}  // namespace velkor::robots
