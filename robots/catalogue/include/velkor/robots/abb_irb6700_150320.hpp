#pragma once

// The header's earlier name, kept for programs that include it.
#include "velkor/robots/abb_irb6700_150_320.hpp"
