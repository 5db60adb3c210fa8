#pragma once

namespace velkor::tervak {

// Result of every calculation: 0 on success, a negative code per failure.
enum CalculationStatus : int {
    Success = 0,
    InvalidInput = -100,               // inconsistent vector sizes in the input
    DurationTooLong = -101,            // synchronised duration above 7600 s
    PositionLimitViolated = -102,      // the trajectory leaves min_position / max_position
    NoMinimumDurationProfile = -110,   // no minimum-duration profile for some DOF (or section)
    SynchronizationFailed = -111,      // no common duration, or no profile of it
};

}  // namespace velkor::tervak
