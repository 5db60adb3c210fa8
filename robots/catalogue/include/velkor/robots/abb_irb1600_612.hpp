#pragma once

// The header's earlier name, kept for programs that include it.
#include "velkor/robots/abb_irb1600_6_12.hpp"
