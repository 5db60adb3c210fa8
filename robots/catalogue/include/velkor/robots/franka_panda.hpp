#pragma once

#include "velkor/kinematics/numeric_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// Franka Panda: seven joints about the z axes of their links; numeric inverse kinematics.
class FrankaPanda : public CatalogueModel<FrankaPanda, kinematics::NumericIK, 8> {
public:
    FrankaPanda();
};

extern template class CatalogueModel<FrankaPanda, kinematics::NumericIK, 8>;

}  // namespace velkor::robots
