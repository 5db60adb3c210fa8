// The catalogue's rows of the model-key factory: every model of the list,
// registered while the library loads.

#include <memory>

#include "velkor/robots/catalogue.hpp"
#include "velkor/robots/model_registry.hpp"

namespace velkor::robots {

namespace {

template <class Model>
std::shared_ptr<RobotArm> make_arm() {
    return std::make_shared<Model>();
}

template <class Model>
std::shared_ptr<Robot> make_robot() {
    return std::make_shared<Model>();
}

bool register_catalogue() {
#define VELKOR_CATALOGUE_ARM(key, Class) register_arm_model(#key, make_arm<Class>);
#define VELKOR_CATALOGUE_DUAL_ARM(key, Class)                \
    register_arm_model(#key "_arm", make_arm<Class::Arm>); \
    register_robot_model(#key, make_robot<Class>);
#include "velkor/robots/catalogue_models.def"
    return true;
}

[[maybe_unused]] bool const registered = register_catalogue();

}  // namespace

}  // namespace velkor::robots
