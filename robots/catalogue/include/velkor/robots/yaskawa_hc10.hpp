#pragma once

#include "velkor/kinematics/numeric_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

// Yaskawa HC10: six joints, the wrist axes offset from each other; numeric inverse kinematics.
class YaskawaHC10 : public CatalogueModel<YaskawaHC10, kinematics::NumericIK, 7> {
public:
    YaskawaHC10();
};

extern template class CatalogueModel<YaskawaHC10, kinematics::NumericIK, 7>;

}  // namespace velkor::robots
