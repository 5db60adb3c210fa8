/*
 * Does the arithmetic behind the Python frame: building one from ten numbers, composing,
 * inverting, splitting and printing. The linear block is treated as a pure rotation throughout, so
 * the results hold for rigid frames only.
 */
#include "frame_rules.hpp"

#include <cmath>
#include <locale>
#include <sstream>

#include "velkor/error.hpp"

namespace velkor::python {

namespace {
Frame from_parts(Eigen::Matrix3d const& rotation, Eigen::Vector3d const& translation) {
    Eigen::Isometry3d transform;
    transform.matrix().setZero();
    transform.linear() = rotation;
    transform.translation() = translation;
    // Writes the bottom row; without it the zeros from setZero would stay there.
    transform.makeAffine();
    return Frame(transform);
}
}  // namespace

Frame frame_from_parameters(double x, double y, double z, double a, double b, double c,
                            double qw, double qx, double qy, double qz) {
    // With nothing but defaults this branch wins and yields the identity rotation. An `a` of 0.5
    // with the default quaternion goes on to the Euler branch, and with a `qw` of 0.9 it reaches
    // the throw.
    if (a == 0.0 && b == 0.0 && c == 0.0) {
        return Frame::from_quaternion(x, y, z, qw, qx, qy, qz);
    }
    if (qw == 1.0 && qx == 0.0 && qy == 0.0 && qz == 0.0) {
        return Frame::from_euler(x, y, z, a, b, c);
    }
    throw VelkorError("frame", "Euler angles and quaternion input is conflicting.");
}

Frame compose(Frame const& a, Frame const& b) {
    return from_parts(a.linear() * b.linear(), a.linear() * b.translation() + a.translation());
}

Frame rigid_inverse(Frame const& frame) {
    Eigen::Matrix3d const transposed = frame.linear().transpose();
    // Solving p = R q + t for q gives R^T p - R^T t, hence the negated, rotated translation.
    return from_parts(transposed, -(transposed * frame.translation()));
}

std::array<double, 3> translation_of(Frame const& frame) {
    auto const& m = frame.matrix();
    return {m(0, 3), m(1, 3), m(2, 3)};
}

std::array<double, 4> quaternion_of(Frame const& frame) {
    Eigen::Matrix3d const R = frame.linear();
    double const trace = R(0, 0) + R(1, 1) + R(2, 2);
    // A positive trace means r is above 1, so the divisions are well conditioned. A quarter turn
    // about z has trace 1 and r = sqrt(2), giving w = z = 0.707.
    if (trace > 0.0) {
        double const r = std::sqrt(trace + 1.0);
        return {r / 2.0, (R(2, 1) - R(1, 2)) * 0.5 / r, (R(0, 2) - R(2, 0)) * 0.5 / r,
                (R(1, 0) - R(0, 1)) * 0.5 / r};
    }
    // Picking the largest diagonal entry keeps r at 1 or more for a rotation. A half turn about z
    // has the diagonal (-1, -1, 1), so i = 2, r = 2, z = 1 and w = 0.
    int i = 0;
    if (R(1, 1) > R(0, 0)) i = 1;
    if (R(2, 2) > R(i, i)) i = 2;
    int const j = (i + 1) % 3;
    int const k = (j + 1) % 3;
    double const r = std::sqrt(R(i, i) - R(j, j) - R(k, k) + 1.0);
    std::array<double, 3> xyz{};
    xyz[i] = r / 2.0;
    xyz[j] = (R(j, i) + R(i, j)) * 0.5 / r;
    xyz[k] = (R(k, i) + R(i, k)) * 0.5 / r;
    double const w = (R(k, j) - R(j, k)) * 0.5 / r;
    return {w, xyz[0], xyz[1], xyz[2]};
}

Frame rotation_of(Frame const& frame) {
    return from_parts(frame.linear(), Eigen::Vector3d::Zero());
}

std::string frame_repr(Frame const& frame) {
    auto const v = frame.to_euler();
    std::ostringstream out;
    // Keeps the decimal point a point, whatever global locale the process has set.
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(4);
    out << "<velkor.Frame with position=[" << v[0] << ", " << v[1] << ", " << v[2] << "], orientation=["
        << v[3] << ", " << v[4] << ", " << v[5] << "]>";
    return out.str();
}

}  // namespace velkor::python
