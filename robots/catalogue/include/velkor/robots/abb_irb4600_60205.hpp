#pragma once

// The header's earlier name, kept for programs that include it.
#include "velkor/robots/abb_irb4600_60_205.hpp"
