#pragma once

#include "velkor/kinematics/numeric_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// Kinova Gen3 (seven axes): every joint about the z axis of its link, fixed turns about x between them; numeric inverse kinematics.
class KinovaGen37DoF : public CatalogueModel<KinovaGen37DoF, kinematics::NumericIK, 8> {
public:
    KinovaGen37DoF();
};

extern template class CatalogueModel<KinovaGen37DoF, kinematics::NumericIK, 8>;

}  // namespace velkor::robots
