#include "pair_tests.hpp"

#include <cstdint>
#include <optional>

#include "velkor/collision/contact_proofs.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

namespace {

// Covers the error of the distance queries behind the margins [m]: they
// converge to well below this, so that a goal a hundredth of a millimetre
// from a shelf can still be reached certifiably.
constexpr double distance_slack = 1e-6;

// Whether two parts may touch: as posed (Collision::check_collision's test),
// or, with `grow`, once their margin is grown by how far their moving parts
// may move.
bool pair_may_touch(CollisionObject const& part, CollisionObject const& other, CollisionRequest request,
                    std::optional<double> grow) {
    request.enable_contact = false;
    if (grow) {
        request.security_margin += *grow + distance_slack;
        request.distance_upper_bound = request.security_margin;
    }
    if (!boxes_overlap(part.aabb(), other.aabb(), request.security_margin)) return false;
    if (posed_boxes_apart(part, other, request.security_margin)) return false;
    if (auto const proven = proven_contact(part, other, request.security_margin, true)) return *proven;
    // The grown shape's corners reach beyond the margin: only its overlaps need the distance.
    if (grow && overlaps_grown(part, other, request.security_margin) == false) return false;
    return shapes_in_contact(part, other, request, nullptr);
}

}  // namespace

// The bounds of the links around the posed configuration (posed_link_bound,
// or piece_link_bound for a known piece of motion), each computed when first
// asked for: a span's test mostly ends at its first suspect pair, after a
// few links.
class LinkBounds {
public:
    LinkBounds(MotionBound const& bound, Collision const& collision, RobotArm const& arm,
               std::vector<double> const& step, MotionBound::Piece const* piece)
        : bound(bound), parts(MotionBound::parts_of(collision, arm)), step(step), piece(piece),
          scratch(thread_scratch) {
        bound.pose_axes(arm, scratch.axes);
        scratch.known.assign(bound.link_count(), 0);
        scratch.values.resize(bound.link_count());
        scratch.motions_known = false;
        bound.link_bounds(step, scratch.loose);
    }

    double operator[](std::size_t link) const {
        if (!scratch.known[link]) {
            if (link == 0) {
                scratch.values[link] = 0.0;
            } else if (piece) {
                if (!scratch.motions_known) bound.piece_motions(scratch.axes, *piece, scratch.motions);
                scratch.motions_known = true;
                scratch.values[link] = bound.piece_link_bound(parts, scratch.axes, step, link, *piece, scratch.motions);
            } else {
                scratch.values[link] = bound.posed_link_bound(parts, scratch.axes, step, link);
            }
            scratch.known[link] = 1;
        }
        return scratch.values[link];
    }

    // The bound of any configuration: cheap, and never below the posed one.
    double loose(std::size_t link) const { return scratch.loose[link]; }

private:
    MotionBound const& bound;
    std::vector<LinkObject> const* parts;
    std::vector<double> const& step;
    MotionBound::Piece const* piece;
    // Kept between calls (one set of bounds at a time per thread): a test
    // runs for every span and every straight line. Looked up once per set,
    // since each lookup of a thread's variable costs a call.
    struct Scratch {
        MotionBound::PosedAxes axes;
        std::vector<char> known;
        std::vector<double> values;
        std::vector<double> loose;
        MotionBound::PieceMotions motions;
        bool motions_known = false;
    };
    static thread_local Scratch thread_scratch;
    Scratch& scratch;
};
thread_local LinkBounds::Scratch LinkBounds::thread_scratch;

PairTests::PairTests(Collision& collision, RobotArm const& arm, bool skip_item)
    : collision(collision), list(&collision.link_objects.at(arm.id)), arm_id(arm.id), skip_item(skip_item) {}

void PairTests::suspects(LinkBounds const& bounds, Pairs const* only, bool first, std::size_t from,
                         Pairs& found) const {
    found.clear();
    if (only) {
        for (auto const& pair : *only) {
            if (touches(pair, &bounds)) found.push_back(pair);
            if (first && !found.empty()) return;
        }
        return;
    }
    std::size_t order = 0;
    for (std::size_t k = list->size(); k-- > 0;) {
        LinkObject const& link = (*list)[k];
        if (skip_item && link.is_item) continue;
        if (link.is_base() || !link.object.obstacle()->for_collision) continue;
        auto const visit = [&](PairRef pair) {
            pair.order = order++;
            if (pair.order < from) return false;
            if (touches(pair, &bounds)) found.push_back(pair);
            return first && !found.empty();
        };
        // Most scene pairs are apart with the loose bound (touches'
        // first test): settled here, without the pair's full test.
        double const loose = bounds.loose(link.link_index) + distance_slack;
        for (std::size_t i = 0; i < collision.obstacle_objects.size(); ++i) {
            if (order >= from && !boxes_overlap(link.object.aabb(), collision.obstacle_objects[i].aabb(),
                                                link.obstacle_requests[i].security_margin + loose)) {
                ++order;
                continue;
            }
            if (visit({k, PairRef::Scene, 0, i})) return;
        }
        for (std::size_t i = 0; i < k; ++i) {
            if (collision.own_pair(*list, k, i) && visit({k, PairRef::Own, 0, i})) return;
        }
        for (auto const& [other_id, other_list] : collision.link_objects) {
            if (other_id == arm_id || !link.arm_requests.contains(other_id)) continue;
            for (std::size_t i = other_list.size(); i-- > 0;) {
                if (!other_list[i].is_base() && visit({k, PairRef::Other, other_id, i})) return;
            }
        }
    }
}

bool PairTests::contact(Pairs const& pairs) const {
    for (auto const& pair : pairs) {
        if (touches(pair, nullptr)) return true;
    }
    return false;
}

bool PairTests::touches(PairRef const& pair, LinkBounds const* bounds) const {
    LinkObject const& link = (*list)[pair.link];
    CollisionObject const* other = nullptr;
    CollisionRequest request;
    std::optional<std::size_t> other_link;  // of the arm's own other part
    switch (pair.kind) {
        case PairRef::Scene:
            other = &collision.obstacle_objects[pair.index];
            request = link.obstacle_requests[pair.index];
            break;
        case PairRef::Own:
            other = &(*list)[pair.index].object;
            request = link.link_requests[pair.index];
            other_link = (*list)[pair.index].link_index;
            break;
        case PairRef::Other:
            other = &collision.link_objects.at(pair.arm)[pair.index].object;
            request = link.arm_requests.at(pair.arm)[pair.index];
            break;
    }
    if (!other->obstacle()->for_collision) return false;
    if (!bounds) return pair_may_touch(link.object, *other, request, std::nullopt);
    // Apart with the bounds of any configuration (no smaller, and
    // summed alike) is apart with the posed ones, which cost more.
    double loose = bounds->loose(link.link_index);
    if (other_link) loose += bounds->loose(*other_link);
    if (!boxes_overlap(link.object.aabb(), other->aabb(), request.security_margin + (loose + distance_slack))) {
        return false;
    }
    double grow = (*bounds)[link.link_index];
    if (other_link) grow += (*bounds)[*other_link];
    return pair_may_touch(link.object, *other, request, grow);
}

void suspects_at(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                 PairTests const& tests, std::vector<double> const& q, std::vector<double> const& step,
                 MotionBound::Piece const* piece, Pairs const* only, bool first, Pairs& found, std::size_t from) {
    collision.update_joint_position(robot, q);
    LinkBounds const bounds(bound, collision, only_arm(*robot), step, piece);
    tests.suspects(bounds, only, first, from, found);
}

bool arms_may_touch(Collision& collision, BoundedArms const& robot, std::vector<double> const& step, bool skip_item) {
    std::size_t const count = robot.arms.size();
    thread_local std::vector<std::vector<double>> bounds;
    thread_local std::vector<double> slice;
    bounds.resize(count);
    for (std::size_t a = 0; a < count; ++a) {
        auto const first = step.begin() + static_cast<std::ptrdiff_t>(robot.offsets[a]);
        slice.assign(first, first + static_cast<std::ptrdiff_t>(robot.bounds[a].degrees_of_freedom()));
        robot.bounds[a].posed_link_bounds(collision, *robot.arms[a], slice, bounds[a]);
    }
    for (std::size_t a = 0; a < count; ++a) {
        auto const& list = collision.link_objects.at(robot.arms[a]->id);
        auto const& own = bounds[a];
        for (std::size_t k = list.size(); k-- > 0;) {
            LinkObject const& link = list[k];
            if (skip_item && link.is_item) continue;
            if (link.is_base() || !link.object.obstacle()->for_collision) continue;
            double const moved = own[link.link_index];
            auto const touches = [&](CollisionObject const& other, CollisionRequest const& request, double grow) {
                return other.obstacle()->for_collision && pair_may_touch(link.object, other, request, grow);
            };
            for (std::size_t i = 0; i < collision.obstacle_objects.size(); ++i) {
                if (touches(collision.obstacle_objects[i], link.obstacle_requests[i], moved)) return true;
            }
            for (std::size_t i = 0; i < k; ++i) {
                if (!collision.own_pair(list, k, i)) continue;
                if (touches(list[i].object, link.link_requests[i], moved + own[list[i].link_index])) return true;
            }
            for (auto const& [other_id, other_list] : collision.link_objects) {
                auto const requests = link.arm_requests.find(other_id);
                if (other_id == robot.arms[a]->id || requests == link.arm_requests.end()) continue;
                // A pair of two of the robot's arms is tested once, from the first of them.
                std::size_t other_index = count;
                for (std::size_t o = 0; o < count; ++o) {
                    if (robot.arms[o]->id == other_id) other_index = o;
                }
                if (other_index < a) continue;
                auto const* other_bounds = other_index < count ? &bounds[other_index] : nullptr;
                for (std::size_t i = other_list.size(); i-- > 0;) {
                    if (other_list[i].is_base()) continue;
                    double const other_moved = other_bounds ? (*other_bounds)[other_list[i].link_index] : 0.0;
                    if (touches(other_list[i].object, requests->second[i], moved + other_moved)) return true;
                }
            }
        }
    }
    return false;
}

}  // namespace velkor
