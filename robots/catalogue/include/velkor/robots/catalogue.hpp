#pragma once

// The built-in robot models.

#include "velkor/robots/abb_irb1200_590.hpp"
#include "velkor/robots/franka_panda.hpp"
#include "velkor/robots/kuka_kr6_r700_sixx.hpp"
#include "velkor/robots/universal_ur5e.hpp"
#include "velkor/robots/universal_ur10.hpp"
#include "velkor/robots/universal_ur10e.hpp"
#include "velkor/robots/universal_ur20.hpp"
#include "velkor/robots/yaskawa_hc10.hpp"
#include "velkor/robots/ufactory_xarm7.hpp"
#include "velkor/robots/kinova_gen3_7dof.hpp"
#include "velkor/robots/kuka_iiwa7.hpp"
#include "velkor/robots/abb_yumi_irb14000.hpp"
