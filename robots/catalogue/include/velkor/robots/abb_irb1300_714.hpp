#pragma once

// The header's earlier name, kept for programs that include it.
#include "velkor/robots/abb_irb1300_7_14.hpp"
