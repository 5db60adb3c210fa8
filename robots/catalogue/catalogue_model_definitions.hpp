/*
 * Gives each catalogue model its clone and its inverse kinematics without a virtual call to the
 * model itself. The Model parameter names the concrete class to copy, and the Solver parameter
 * decides at compile time between the numeric and the closed-form routine.
 */
#pragma once

// The members of `CatalogueModel`, for the model source files alone: each
// instantiates them for its own model, so that no other file compiles them.

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "closed_form_ik.hpp"
#include "link_obstacles.hpp"
#include "numeric_model_ik.hpp"
#include "velkor/kinematics/numeric_ik.hpp"
#include "velkor/robots/catalogue_model.hpp"

namespace velkor::robots {

template <class Model, class Solver, std::size_t Links>
std::shared_ptr<Robot> CatalogueModel<Model, Solver, Links>::clone() const {
    // The cast holds only if Model derives from this very instantiation; naming another class
    // there would be undefined behaviour.
    return catalogue::clone_model(static_cast<Model const&>(*this));
}

template <class Model, class Solver, std::size_t Links>
kinematics::IKResult CatalogueModel<Model, Solver, Links>::_inverse_kinematics(Frame const& tcp,
                                                                                std::vector<double> const& reference) {
    // The branch not taken is never instantiated, so each routine need only accept its own solver
    // type. ik_solver is dereferenced unchecked, so the model's constructor must have set it.
    if constexpr (std::is_same_v<Solver, kinematics::NumericIK>) {
        return catalogue::numeric_ik(*this, *ik_solver, tcp, reference);
    } else {
        return catalogue::closed_form_ik(*this, *ik_solver, tcp, reference);
    }
}

template <class Model, class Solver, std::size_t Links>
kinematics::IKResult CatalogueModel<Model, Solver, Links>::_inverse_kinematics(Frame const& tcp,
                                                                                std::vector<double> const& reference,
                                                                                kinematics::IKFilter filter) {
    if constexpr (std::is_same_v<Solver, kinematics::NumericIK>) {
        return catalogue::numeric_ik(*this, *ik_solver, tcp, reference, std::move(filter));
    } else {
        return catalogue::closed_form_ik(*this, *ik_solver, tcp, reference, std::move(filter));
    }
}

}  // namespace velkor::robots
