#include "velkor/robots/robot.hpp"

namespace velkor {

void Robot::set_base(Frame const& base, Frame const& /*parent*/) { this->base = base; }

}  // namespace velkor
