#include "velkor/collision/collision_object.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include <fcl/geometry/shape/box.h>
#include <fcl/geometry/shape/capsule.h>
#include <fcl/geometry/shape/convex.h>
#include <fcl/geometry/shape/cylinder.h>
#include <fcl/geometry/shape/sphere.h>
#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/distance.h>

#include "velkor/collision/contact_proofs.hpp"
#include "velkor/collision/height_field_cells.hpp"
#include "velkor/collision/hull_box_queries.hpp"
#include "velkor/collision/hull_shapes.hpp"
#include "velkor/error.hpp"

namespace velkor {

namespace {

// Convergence tolerance of the distance queries behind margins.
constexpr double distance_tolerance = 1e-12;

double checked_size(float value, char const* what, Obstacle const& obstacle) {
    if (!std::isfinite(value) || value < 0.0f) {
        throw VelkorError("obstacle", "The " + std::string(what) + " of obstacle '" + obstacle.name +
                                          "' must be a finite number that is not negative.");
    }
    return static_cast<double>(value);
}

// A box side of zero is taken as a nanometre: the collision library's
// contact computation finds no contact for a box without thickness that
// crosses another (its plain overlap test does), so with contacts asked for a
// flat plate on the arm passed through boxes.
double box_side(float value, char const* what, Obstacle const& obstacle) {
    constexpr double thinnest = 1e-9;  // m
    return std::max(checked_size(value, what, obstacle), thinnest);
}

template <class... Ts>
struct overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

// `hull_box`, when given, is the pair as parts: a hull and a box, whose
// queries have a faster path.
bool pair_in_contact(fcl::CollisionGeometry<double> const* a, Frame const& pose_a, fcl::CollisionGeometry<double> const* b,
                     Frame const& pose_b, CollisionRequest const& request, float* signed_distance,
                     std::pair<CollisionObject const*, CollisionObject const*> hull_box = {}) {
    bool const direct = hull_box.first != nullptr;
    bool overlap = false;
    if (direct && request.enable_contact) {
        auto const depth = hull_box_penetration(*hull_box.first, *hull_box.second);
        overlap = depth.has_value();
        if (overlap && signed_distance != nullptr) {
            *signed_distance = -static_cast<float>(*depth);
            return true;
        }
    } else if (direct) {
        overlap = hull_box_overlap(*hull_box.first, *hull_box.second);
    } else {
        fcl::CollisionRequest<double> collision_request(1, request.enable_contact);
        fcl::CollisionResult<double> collision_result;
        fcl::collide(a, pose_a, b, pose_b, collision_request, collision_result);
        overlap = collision_result.isCollision();
        if (overlap && signed_distance != nullptr && request.enable_contact) {
            *signed_distance = -static_cast<float>(collision_result.getContact(0).penetration_depth);
            return true;
        }
    }
    if (overlap) {
        if (signed_distance != nullptr) *signed_distance = 0.0f;
        return true;
    }
    if (request.security_margin <= 0.0) return false;
    // At its default tolerance the distance between a box and a mesh comes
    // out up to a few tenths of a millimetre too large, which would let a
    // pair closer than its margin pass; converged, it is exact to well below
    // a micrometre at little extra cost.
    double distance = 0.0;
    if (direct) {
        distance = hull_box_distance(*hull_box.first, *hull_box.second, distance_tolerance);
    } else {
        fcl::DistanceRequest<double> distance_request;
        distance_request.distance_tolerance = distance_tolerance;
        fcl::DistanceResult<double> distance_result;
        distance = fcl::distance(a, pose_a, b, pose_b, distance_request, distance_result);
        // The default solver now and then gives up short of that tolerance and
        // answers -1 for parts the query above found apart (a mesh 5 cm from
        // a sphere): the other solver measures them then. Should it fail too,
        // the pair counts as in contact.
        if (distance < 0.0) {
            distance_request.gjk_solver_type = fcl::GST_INDEP;
            distance_result.clear();
            distance = fcl::distance(a, pose_a, b, pose_b, distance_request, distance_result);
        }
    }
    if (distance >= request.security_margin) return false;
    if (signed_distance != nullptr) *signed_distance = static_cast<float>(std::max(distance, 0.0));
    return true;
}

// r · v and |r| · v written out: posing runs for every link at every tested
// configuration, and Eigen leaves these products out of line. The sums are
// grouped as Eigen groups them (the first two rows together, the third on its
// own), so that the boxes stay bit for bit what they were.
[[gnu::always_inline]] inline Eigen::Vector3d turned(Eigen::Matrix3d const& r, Eigen::Vector3d const& v) {
    return {r(0, 0) * v[0] + r(0, 1) * v[1] + r(0, 2) * v[2], r(1, 0) * v[0] + r(1, 1) * v[1] + r(1, 2) * v[2],
            r(2, 0) * v[0] + (r(2, 1) * v[1] + r(2, 2) * v[2])};
}

[[gnu::always_inline]] inline Eigen::Vector3d abs_turned(Eigen::Matrix3d const& r, Eigen::Vector3d const& v) {
    return turned(r.cwiseAbs(), v);
}

// The box around a shape in its own frame; empty for shapes without one.
Eigen::AlignedBox3d shape_box(fcl::CollisionGeometry<double> const& geometry) {
    Eigen::AlignedBox3d box;
    Eigen::Vector3d half;
    switch (geometry.getNodeType()) {
        case fcl::GEOM_BOX:
            half = static_cast<fcl::Box<double> const&>(geometry).side / 2.0;
            break;
        case fcl::GEOM_SPHERE:
            half.setConstant(static_cast<fcl::Sphere<double> const&>(geometry).radius);
            break;
        case fcl::GEOM_CAPSULE: {
            auto const& capsule = static_cast<fcl::Capsule<double> const&>(geometry);
            half = Eigen::Vector3d(capsule.radius, capsule.radius, capsule.lz / 2.0 + capsule.radius);
            break;
        }
        case fcl::GEOM_CYLINDER: {
            auto const& cylinder = static_cast<fcl::Cylinder<double> const&>(geometry);
            half = Eigen::Vector3d(cylinder.radius, cylinder.radius, cylinder.lz / 2.0);
            break;
        }
        case fcl::GEOM_CONVEX:
            for (auto const& v : static_cast<fcl::Convex<double> const&>(geometry).getVertices()) box.extend(v);
            return box;
        default:
            return box;
    }
    return Eigen::AlignedBox3d(-half, half);
}

}  // namespace

bool posed_boxes_apart(CollisionObject const& a, CollisionObject const& b, double margin) {
    if (a.local_box().isEmpty() || b.local_box().isEmpty()) return false;
    Eigen::Matrix3d const& ra = a.pose().linear();
    Eigen::Matrix3d const& rb = b.pose().linear();
    Eigen::Vector3d const ea = a.local_half_sizes() + Eigen::Vector3d::Constant(std::max(margin, 0.0));
    Eigen::Vector3d const& eb = b.local_half_sizes();
    Eigen::Vector3d const& ca = a.posed_box_centre();
    Eigen::Vector3d const& cb = b.posed_box_centre();
    // b's axes and the centre offset in a's frame; the slack keeps nearly
    // parallel edges, whose cross products vanish, from separating by rounding.
    Eigen::Matrix3d const r = ra.transpose() * rb;
    Eigen::Vector3d const t = ra.transpose() * (cb - ca);
    Eigen::Matrix3d const abs_r = r.cwiseAbs().array() + 1e-9;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(t[i]) > ea[i] + abs_r.row(i).dot(eb)) return true;
    }
    for (int j = 0; j < 3; ++j) {
        if (std::abs(r.col(j).dot(t)) > abs_r.col(j).dot(ea) + eb[j]) return true;
    }
    // The cross products of an axis of a and an axis of b.
    for (int i = 0; i < 3; ++i) {
        int const i1 = (i + 1) % 3;
        int const i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int const j1 = (j + 1) % 3;
            int const j2 = (j + 2) % 3;
            double const distance = std::abs(t[i2] * r(i1, j) - t[i1] * r(i2, j));
            double const reach = ea[i1] * abs_r(i2, j) + ea[i2] * abs_r(i1, j) + eb[j1] * abs_r(i, j2) +
                                 eb[j2] * abs_r(i, j1);
            if (distance > reach) return true;
        }
    }
    return false;
}

std::vector<CollisionObject> CollisionObject::parts_of(Obstacle const& obstacle) {
    std::vector<CollisionObject> parts;
    auto const add = [&](std::shared_ptr<fcl::CollisionGeometry<double>> geometry) {
        CollisionObject part;
        part.geometry_ = std::move(geometry);
        part.set_local_box(shape_box(*part.geometry_));
        auto const round = [&part](Shape shape, double radius, double length) {  // capsules and cylinders
            part.shape_ = shape;
            part.radius_ = radius;
            part.half_length_ = length / 2.0;
        };
        switch (part.geometry_->getNodeType()) {
            case fcl::GEOM_BOX: part.shape_ = Shape::box; break;
            case fcl::GEOM_SPHERE:
                part.shape_ = Shape::sphere;
                part.radius_ = static_cast<fcl::Sphere<double> const&>(*part.geometry_).radius;
                break;
            case fcl::GEOM_CAPSULE: {
                auto const& capsule = static_cast<fcl::Capsule<double> const&>(*part.geometry_);
                round(Shape::capsule, capsule.radius, capsule.lz);
                break;
            }
            case fcl::GEOM_CYLINDER: {
                auto const& cylinder = static_cast<fcl::Cylinder<double> const&>(*part.geometry_);
                round(Shape::cylinder, cylinder.radius, cylinder.lz);
                break;
            }
            case fcl::GEOM_CONVEX:
                part.shape_ = Shape::convex;
                part.hull_vertices_ = &static_cast<fcl::Convex<double> const&>(*part.geometry_).getVertices();
                break;
            default: break;
        }
        part.obstacle_ = &obstacle;
        parts.push_back(std::move(part));
    };
    auto const add_hull = [&](Convex const& mesh) {
        HullShape hull = hull_shape(mesh, "obstacle '" + obstacle.name + "'");
        add(std::move(hull.shape));
        parts.back().hull_support_ = std::move(hull.support);
    };
    std::visit(overloaded{
                   [&](Box const& s) {
                       add(std::make_shared<fcl::Box<double>>(box_side(s.x, "box size x", obstacle),
                                                              box_side(s.y, "box size y", obstacle),
                                                              box_side(s.z, "box size z", obstacle)));
                   },
                   [&](Capsule const& s) {
                       add(std::make_shared<fcl::Capsule<double>>(checked_size(s.radius, "capsule radius", obstacle),
                                                                  checked_size(s.length, "capsule length", obstacle)));
                   },
                   [&](Convex const& s) { add_hull(s); },
                   [&](std::vector<Convex> const& s) {
                       for (auto const& mesh : s) add_hull(mesh);
                   },
                   [&](Cylinder const& s) {
                       add(std::make_shared<fcl::Cylinder<double>>(
                           checked_size(s.radius, "cylinder radius", obstacle),
                           checked_size(s.length, "cylinder length", obstacle)));
                   },
                   [&](DepthMap const& s) {
                       CollisionObject part;
                       part.height_field_ = std::make_shared<HeightFieldCells>(s);
                       part.obstacle_ = &obstacle;
                       parts.push_back(std::move(part));
                   },
                   [&](Sphere const& s) {
                       add(std::make_shared<fcl::Sphere<double>>(checked_size(s.radius, "sphere radius", obstacle)));
                   },
               },
               obstacle.collision);
    for (auto& part : parts) part.set_pose(obstacle.origin);
    return parts;
}

void CollisionObject::set_local_box(Eigen::AlignedBox3d const& box) {
    local_box_ = box;
    if (box.isEmpty()) return;
    local_centre_ = box.center();
    local_half_ = box.sizes() / 2.0;
}

void CollisionObject::set_pose(Frame const& pose) {
    pose_ = pose;
    if (height_field_) {
        aabb_ = height_field_->set_pose(pose);
        return;
    }
    Eigen::Matrix3d const& r = pose_.linear();
    Eigen::Vector3d const centre = pose_.translation();
    posed_centre_ = centre;
    Eigen::Vector3d half;
    switch (shape_) {
        case Shape::box:
            half = abs_turned(r, local_half_);
            break;
        case Shape::sphere:
            half.setConstant(radius_);
            break;
        case Shape::capsule:
            half = r.col(2).cwiseAbs() * half_length_ + Eigen::Vector3d::Constant(radius_);
            break;
        case Shape::cylinder: {
            Eigen::Vector3d const axis = r.col(2);
            for (int k = 0; k < 3; ++k) {
                double const a = std::min(std::abs(axis[k]), 1.0);
                half[k] = a * half_length_ + radius_ * std::sqrt(1.0 - a * a);
            }
            break;
        }
        case Shape::convex: {
            tight_aabb_current_ = false;
            if (local_box_.isEmpty()) {
                aabb_ = Eigen::AlignedBox3d(centre, centre);
                return;
            }
            posed_centre_ = turned(r, local_centre_) + centre;
            half = abs_turned(r, local_half_);
            aabb_ = Eigen::AlignedBox3d(posed_centre_ - half, posed_centre_ + half);
            return;
        }
        default:
            half.setZero();
    }
    aabb_ = Eigen::AlignedBox3d(centre - half, centre + half);
}

Eigen::AlignedBox3d const& CollisionObject::tight_aabb() const {
    if (height_field_ || shape_ != Shape::convex) return aabb_;
    if (!tight_aabb_current_) {
        Eigen::Matrix3d const& r = pose_.linear();
        Eigen::Vector3d const centre = pose_.translation();
        tight_aabb_.setEmpty();
        for (auto const& v : static_cast<fcl::Convex<double> const&>(*geometry_).getVertices()) {
            tight_aabb_.extend(r * v + centre);
        }
        if (tight_aabb_.isEmpty()) tight_aabb_ = aabb_;
        tight_aabb_current_ = true;
    }
    return tight_aabb_;
}

bool parts_in_contact(CollisionObject const& a, CollisionObject const& b, CollisionRequest const& request,
                      float* signed_distance) {
    if (auto const proven = proven_contact(a, b, request.security_margin, signed_distance == nullptr)) return *proven;
    return shapes_in_contact(a, b, request, signed_distance);
}

bool shapes_in_contact(CollisionObject const& a, CollisionObject const& b, CollisionRequest const& request,
                       float* signed_distance) {
    if (a.is_height_field() && b.is_height_field()) {
        return false;  // two height fields bound no volume between them that a robot could reach
    }
    if (a.is_height_field() || b.is_height_field()) {
        CollisionObject const& field = a.is_height_field() ? a : b;
        CollisionObject const& other = a.is_height_field() ? b : a;
        Eigen::AlignedBox3d widened = other.tight_aabb();
        widened.min().array() -= request.security_margin;
        widened.max().array() += request.security_margin;
        bool contact = false;
        float best = std::numeric_limits<float>::max();
        // Most cells near a link's box lie beyond its hull: whole blocks of them are proven apart at once.
        auto const apart = [&](Eigen::AlignedBox3d const& solid) {
            return hull_apart_from_box(other, solid, field.pose(), request.security_margin);
        };
        field.height_field()->visit_cells_near(widened, apart, [&](std::size_t index) {
            auto const cell = field.height_field()->cell_shape(index);
            float value = 0.0f;
            bool const touches =
                pair_in_contact(other.geometry(), other.pose(), cell.get(), field.pose(), request, &value);
            if (!touches) return true;
            contact = true;
            best = std::min(best, value);
            return signed_distance != nullptr && request.enable_contact;
        });
        if (contact && signed_distance != nullptr) *signed_distance = best;
        return contact;
    }
    // A hull and a box skip the general queries' overhead.
    std::pair<CollisionObject const*, CollisionObject const*> hull_box;
    if (is_hull_box(a, b)) hull_box = {&a, &b};
    return pair_in_contact(a.geometry(), a.pose(), b.geometry(), b.pose(), request, signed_distance, hull_box);
}

std::optional<bool> overlaps_grown(CollisionObject const& a, CollisionObject const& b, double margin) {
    if (b.geometry() == nullptr || a.geometry() == nullptr || a.is_height_field()) return std::nullopt;
    double const m = std::max(margin, 0.0);
    // The grown shape lives on the stack: this runs for most suspect pairs.
    auto const overlaps = [&](fcl::CollisionGeometry<double> const& grown) {
        fcl::CollisionRequest<double> request;
        fcl::CollisionResult<double> result;
        fcl::collide(a.geometry(), a.pose(), &grown, b.pose(), request, result);
        return result.isCollision();
    };
    switch (b.geometry()->getNodeType()) {
        case fcl::GEOM_BOX: {
            auto const& box = static_cast<fcl::Box<double> const&>(*b.geometry());
            fcl::Box<double> const grown(box.side + Eigen::Vector3d::Constant(2.0 * m));
            if (a.hull_support() != nullptr) return hull_overlaps_box(a, grown, b.pose());
            return overlaps(grown);
        }
        case fcl::GEOM_SPHERE:
            return overlaps(fcl::Sphere<double>(static_cast<fcl::Sphere<double> const&>(*b.geometry()).radius + m));
        case fcl::GEOM_CAPSULE: {
            auto const& capsule = static_cast<fcl::Capsule<double> const&>(*b.geometry());
            return overlaps(fcl::Capsule<double>(capsule.radius + m, capsule.lz));
        }
        case fcl::GEOM_CYLINDER: {
            auto const& cylinder = static_cast<fcl::Cylinder<double> const&>(*b.geometry());
            return overlaps(fcl::Cylinder<double>(cylinder.radius + m, cylinder.lz + 2.0 * m));
        }
        default: return std::nullopt;
    }
}

}  // namespace velkor
