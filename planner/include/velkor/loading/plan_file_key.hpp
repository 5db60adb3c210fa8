#pragma once

#include <string>

namespace velkor {

// The AES-128-CBC key and initialisation vector of motion-plan files, 16
// bytes each, used as they stand. The defaults read every plan file made so
// far; a caller with plans of their own supplies their own pair.
struct PlanFileKey {
    std::string key = "quiet harbor sky";
    std::string iv = "5907368152049736";
};

}  // namespace velkor
