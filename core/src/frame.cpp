/*
 * Represents positions and rotations as 4x4 transforms on top of Eigen's Isometry3d, and converts
 * them to and from flat matrices, Euler angles and JSON. The factory functions start at the
 * identity and overwrite the part they are given. Flat lists of 16 numbers run column by column,
 * which puts the translation at indices 12 to 14. Neither from_matrix nor from_json tests that the
 * result is a rigid transform; is_rigid and require_rigid do that as a separate step.
 */
#include "velkor/frame.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "velkor/error.hpp"

namespace velkor {

namespace {
Frame pure_rotation(Eigen::Matrix3d const& r) {
    Frame f;
    f.linear() = r;
    return f;
}
}  // namespace

Frame::Frame() : Eigen::Isometry3d(Eigen::Isometry3d::Identity()) {}

Frame::Frame(Eigen::Isometry3d const& other) : Eigen::Isometry3d(other) {}

Frame Frame::Identity() { return Frame(); }

Frame Frame::from_matrix(std::array<double, 16> const& values) {
    Frame f;
    std::copy(values.begin(), values.end(), f.matrix().data());
    return f;
}

Frame Frame::from_translation(double x, double y, double z) {
    Frame f;
    f.translation() = Eigen::Vector3d(x, y, z);
    return f;
}

// The quaternion comes with w first and must have unit length, as toRotationMatrix does not
// normalise it.
Frame Frame::from_quaternion(double x, double y, double z, double qw, double qx, double qy, double qz) {
    Frame f;
    f.linear() = Eigen::Quaterniond(qw, qx, qy, qz).toRotationMatrix();
    f.translation() = Eigen::Vector3d(x, y, z);
    return f;
}

Frame Frame::from_euler(double x, double y, double z, double a, double b, double c) {
    Frame f;
    // Turns about x, then the turned y, then the twice-turned z, in radians; to_euler undoes this
    // order.
    f.linear() = (Rx(a) * Ry(b) * Rz(c)).linear();
    f.translation() = Eigen::Vector3d(x, y, z);
    return f;
}

Frame Frame::x(double d) { return from_translation(d, 0, 0); }
Frame Frame::y(double d) { return from_translation(0, d, 0); }
Frame Frame::z(double d) { return from_translation(0, 0, d); }

Frame Frame::Rx(double angle) { return Rx(std::cos(angle), std::sin(angle)); }
Frame Frame::Ry(double angle) { return Ry(std::cos(angle), std::sin(angle)); }
Frame Frame::Rz(double angle) { return Rz(std::cos(angle), std::sin(angle)); }

// Taking cosine and sine directly allows exact turns: Rx(0, 1) is a quarter turn without the 6e-17
// that std::cos(M_PI / 2) leaves.
Frame Frame::Rx(double c, double s) {
    Eigen::Matrix3d r;
    r << 1, 0, 0, 0, c, -s, 0, s, c;
    return pure_rotation(r);
}

Frame Frame::Ry(double c, double s) {
    Eigen::Matrix3d r;
    r << c, 0, s, 0, 1, 0, -s, 0, c;
    return pure_rotation(r);
}

Frame Frame::Rz(double c, double s) {
    Eigen::Matrix3d r;
    r << c, -s, 0, s, c, 0, 0, 0, 1;
    return pure_rotation(r);
}

double Frame::translational_distance(Frame const& other) const {
    return (translation() - other.translation()).norm();
}

double Frame::angular_distance(Frame const& other) const {
    Eigen::Quaterniond const q0{Eigen::Matrix3d(linear())};
    Eigen::Quaterniond const q1{Eigen::Matrix3d(other.linear())};
    Eigen::Quaterniond const d = q0 * q1.conjugate();
    // q and -q are the same rotation, so the absolute w picks the shorter turn, from 0 to pi.
    // atan2 stays accurate for tiny angles, where acos would not.
    return 2.0 * std::atan2(d.vec().norm(), std::abs(d.w()));
}

Frame Frame::interpolate(double t, Frame const& other) const {
    Eigen::Quaterniond const q0{Eigen::Matrix3d(linear())};
    Eigen::Quaterniond const q1{Eigen::Matrix3d(other.linear())};
    double const d = q0.dot(q1);
    double s0 = 1.0 - t;
    double s1 = t;
    // Nearly equal rotations keep the linear weights, since sin_theta would be a divisor close to
    // zero. For rotations a quarter turn apart, d is 0.707 and theta pi/4, so t = 0.5 gives both
    // weights 0.541.
    if (std::abs(d) < 1.0 - 0x1p-52) {
        double const theta = std::acos(std::abs(d));
        double const sin_theta = std::sin(theta);
        s0 = std::sin((1.0 - t) * theta) / sin_theta;
        s1 = std::sin(t * theta) / sin_theta;
    }
    // A negative dot product means the long way round; flipping the sign takes the short one.
    if (d < 0) s1 = -s1;
    Eigen::Quaterniond q;
    q.coeffs() = s0 * q0.coeffs() + s1 * q1.coeffs();
    Frame f;
    f.linear() = q.toRotationMatrix();
    f.translation() = (1.0 - t) * translation() + t * other.translation();
    return f;
}

std::array<double, 16> Frame::to_matrix() const {
    std::array<double, 16> values;
    std::copy(matrix().data(), matrix().data() + 16, values.begin());
    return values;
}

std::array<double, 6> Frame::to_euler() const {
    auto const& m = matrix();
    double r0 = std::atan2(m(1, 2), m(2, 2));
    double n = std::sqrt(m(0, 0) * m(0, 0) + m(0, 1) * m(0, 1));
    // Keeps the returned first angle within 0 to pi. Angles (-0.5, 0, 0) therefore come back as
    // about 2.64 with the other two a half turn each, which is the same rotation.
    if (r0 > 0) {
        r0 -= M_PI;
        n = -n;
    }
    double const r1 = std::atan2(-m(0, 2), n);
    double const s = std::sin(r0);
    double const c = std::cos(r0);
    double const r2 = std::atan2(s * m(2, 0) - c * m(1, 0), c * m(1, 1) - s * m(2, 1));
    auto const& p = translation();
    return {p.x(), p.y(), p.z(), -r0, -r1, -r2};
}

void to_json(nlohmann::json& j, Frame const& frame) {
    auto const values = frame.to_matrix();
    j = nlohmann::json(values);
}

void from_json(nlohmann::json const& j, Frame& frame) {
    // Filled first so that a throw leaves the frame untouched.
    std::array<double, 16> values;
    for (std::size_t i = 0; i < 16; ++i) {
        values[i] = j.at(i).get<double>();
        if (!std::isfinite(values[i])) throw VelkorError("frame", "A frame must hold 16 finite numbers.");
    }
    frame = Frame::from_matrix(values);
}

bool Frame::is_rigid() const {
    constexpr double tolerance = 1e-5;
    if (!matrix().allFinite()) return false;
    if ((matrix().row(3) - Eigen::RowVector4d(0, 0, 0, 1)).cwiseAbs().maxCoeff() > tolerance) return false;
    Eigen::Matrix3d const r = linear();
    if ((r.transpose() * r - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() > tolerance) return false;
    // A mirror such as diag(1, 1, -1) passes the orthonormality test too; its determinant of -1
    // gives it away.
    if (std::abs(r.determinant() - 1.0) > tolerance) return false;
    return translation().norm() <= max_placement_distance;
}

void require_rigid(Frame const& frame, std::string const& category, std::string const& what) {
    if (frame.is_rigid()) return;
    auto const metres = std::to_string(static_cast<long>(Frame::max_placement_distance));
    throw VelkorError(category, "The " + what + " must be a rigid transform (an orthonormal rotation and a "
                                "translation within " + metres + " m of the origin).");
}

}  // namespace velkor
