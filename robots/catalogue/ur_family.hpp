#pragma once

#include "chain.hpp"
#include "velkor/kinematics/ur_analytic_ik.hpp"

namespace velkor::robots::catalogue {

// The lengths of an arm of the UR family (metres), as its chain lays them out:
// base height, the three sideways steps of shoulder, elbow and wrist, the two
// arm lengths, and the wrist and flange offsets.
struct URLengths {
    double base_height;
    double shoulder_offset;  // + y before joint 2
    double elbow_offset;     // - y before joint 3
    double upper_arm;
    double forearm;
    double wrist_offset;  // + y before joint 5
    double wrist_length;  // + z before joint 6
    double flange_offset;  // + y to the flange

    // Where the wrist line runs beside the base axis, as the chain builds it.
    double lateral_offset() const { return shoulder_offset - elbow_offset + wrist_offset; }
};

// Joints 2 to 4 turn about parallel y axes; the flange faces along the last link's y axis.
inline Chain<6> ur_chain(URLengths const& l) {
    FixedRotation const quarter_y{Axis::y, 0.0, 1.0};
    return Chain<6>{{{
                        {{0.0, 0.0, l.base_height}, {}, 0, Axis::z, 1.0},
                        {{0.0, l.shoulder_offset, 0.0}, {{quarter_y}}, 1, Axis::y, 1.0},
                        {{0.0, -l.elbow_offset, l.upper_arm}, {}, 0, Axis::y, 1.0},
                        {{0.0, 0.0, l.forearm}, {{quarter_y}}, 1, Axis::y, 1.0},
                        {{0.0, l.wrist_offset, 0.0}, {}, 0, Axis::z, 1.0},
                        {{0.0, 0.0, l.wrist_length}, {}, 0, Axis::y, 1.0},
                    }},
                    ChainRow{{0.0, l.flange_offset, 0.0}, {{{Axis::x, 0.0, -1.0}}}, 1}};
}

// The closed-form solver of the chain. Its lateral offset is the chain's own:
// any other value makes every answer miss its target by the difference.
inline kinematics::URAnalyticIK ur_solver(URLengths const& l) {
    return kinematics::URAnalyticIK{l.base_height, l.lateral_offset(), l.wrist_length,
                                    l.flange_offset, -l.upper_arm,    -l.forearm};
}

}  // namespace velkor::robots::catalogue
