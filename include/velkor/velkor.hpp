#pragma once

// Everything a user program needs: include this header and link velkorcore.

#include "velkor/blended_path.hpp"
#include "velkor/camera.hpp"
#include "velkor/circular_path.hpp"
#include "velkor/collision_detail.hpp"
#include "velkor/convex.hpp"
#include "velkor/element.hpp"
#include "velkor/error.hpp"
#include "velkor/frame.hpp"
#include "velkor/kinematics/ik_result.hpp"
#include "velkor/linear_path.hpp"
#include "velkor/log.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/path_type.hpp"
#include "velkor/result.hpp"
#include "velkor/robot.hpp"
#include "velkor/robot_arm.hpp"
#include "velkor/state.hpp"
#include "velkor/trajectory.hpp"
#include "velkor/twist.hpp"
#include "velkor/version.hpp"
