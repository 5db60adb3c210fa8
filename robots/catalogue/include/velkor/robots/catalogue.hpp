#pragma once

// The built-in robot models.

#include "velkor/robots/abb_irb1200_590.hpp"
#include "velkor/robots/franka_panda.hpp"
#include "velkor/robots/kuka_kr6_r700_sixx.hpp"
#include "velkor/robots/universal_ur5e.hpp"
#include "velkor/robots/abb_irb1300_714.hpp"
#include "velkor/robots/abb_irb1600_612.hpp"
#include "velkor/robots/abb_irb4600_60205.hpp"
#include "velkor/robots/abb_irb6700_150320.hpp"
#include "velkor/robots/fanuc_lr_10ia10.hpp"
#include "velkor/robots/fanuc_lrmate200id7l.hpp"
#include "velkor/robots/fanuc_m_20ib25.hpp"
#include "velkor/robots/fanuc_m_710ic45m.hpp"
#include "velkor/robots/kuka_kr70_r2100.hpp"
#include "velkor/robots/mecademic_meca500.hpp"
#include "velkor/robots/yaskawa_gp12.hpp"
#include "velkor/robots/yaskawa_gp50.hpp"
#include "velkor/robots/yaskawa_hc20.hpp"
