/*
 * Six-component velocity vectors, linear part in the first three slots and angular in the last
 * three, with sums, change of reference, a cross product and a JSON form as six numbers in that
 * order.
 */
#include "velkor/twist.hpp"

#include <nlohmann/json.hpp>

namespace velkor {

Twist::Twist() : Vector6d(Vector6d::Zero()) {}

Twist::Twist(double vx, double vy, double vz, double wx, double wy, double wz) {
    *this << vx, vy, vz, wx, wy, wz;
}

Twist::Twist(std::array<double, 6> const& values) : Vector6d(Eigen::Map<Vector6d const>(values.data())) {}

Twist::Twist(Vector6d const& values) : Vector6d(values) {}

Twist Twist::operator+(Twist const& other) const {
    // The casts pick Eigen's sum; without them this operator would call itself.
    return Twist(Vector6d(static_cast<Vector6d const&>(*this) + static_cast<Vector6d const&>(other)));
}

Twist Twist::transform(Eigen::Matrix3d const& R, Eigen::Vector3d const& p) const {
    Eigen::Vector3d const v = linear();
    Eigen::Vector3d const w = angular();
    Vector6d out;
    // The shift comes before the rotation, so p is in the input's axes: v = 0, w = (0,0,1), p =
    // (1,0,0) gives (0,1,0) before R.
    out.head<3>() = R * (v - p.cross(w));
    out.tail<3>() = R * w;
    return Twist(out);
}

Twist Twist::cross(Twist const& other) const {
    Eigen::Vector3d const v = linear(), w = angular();
    Eigen::Vector3d const ov = other.linear(), ow = other.angular();
    Vector6d out;
    // Swapping the operands flips the sign, so a twist crossed with itself gives zero.
    out.head<3>() = w.cross(ov) + v.cross(ow);
    out.tail<3>() = w.cross(ow);
    return Twist(out);
}

std::array<double, 6> Twist::to_array() const {
    std::array<double, 6> values;
    for (int i = 0; i < 6; ++i) values[i] = (*this)(i);
    return values;
}

void to_json(nlohmann::json& j, Twist const& twist) { j = nlohmann::json(twist.to_array()); }

void from_json(nlohmann::json const& j, Twist& twist) {
    std::array<double, 6> values;
    // A missing or non-numeric element throws before twist is assigned, leaving it unchanged;
    // elements past the sixth are ignored.
    for (std::size_t i = 0; i < 6; ++i) values[i] = j.at(i).get<double>();
    twist = Twist(values);
}

}  // namespace velkor
