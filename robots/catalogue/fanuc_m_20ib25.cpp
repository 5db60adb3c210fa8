/*
 * Defines a six-joint arm whose constructor combines a fixed chain, a table of joint limits, link
 * obstacles made from hulls, and a closed-form solver. Forward kinematics reads the chain, while
 * the solver works from its own copy of the lengths. The two descriptions have to agree within the
 * pose tolerance, or closed_form_ik discards the solver's candidates.
 */
#include "velkor/robots/fanuc_m_20ib25.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/fanuc_m_20ib25.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace fanuc_m_20ib25 {

using catalogue::Axis;
using catalogue::ChainRow;

catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.65}, {}, 0, Axis::z, 1.0},
                                    {{0.075, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.905}, {}, 0, Axis::y, -1.0},
                                    {{0.0, 0.0, 0.12}, {}, 0, Axis::x, -1.0},
                                    {{0.865, 0.0, 0.0}, {}, 0, Axis::y, -1.0},
                                    {{0.1, 0.0, 0.0}, {}, 0, Axis::x, -1.0},
                                }},
                                // Minus a quarter turn about y, then a half turn about x: the flange faces along the last link.
                                ChainRow{{0.0, 0.0, 0.0}, {{{Axis::y, 0.0, -1.0}, {Axis::x, -1.0, 0.0}}}, 2}};

catalogue::ModelData const data{
    "fanuc_m_20ib25",
    "FanucM20iB25",
    std::nullopt,
    {-3.1416, -1.7453, -1.7977, -3.4907, -2.5307, -4.7124},
    {3.1416, 2.5307, 3.4907, 3.4907, 2.5307, 4.7124},
    {3.5779, 3.5779, 4.5379, 7.2431, 7.2431, 15.3589},
    {14.3, 14.3, 18.2, 29.0, 29.0, 61.4},
    {71.6, 71.6, 90.8, 144.9, 144.9, 307.2},
};

}  // namespace fanuc_m_20ib25

// This specialization has to precede the constructor, which uses the array, and the explicit
// instantiation below. Its seven entries are the base and six moving links.
template <>
std::array<Obstacle, 7> const CatalogueModel<FanucM20iB25, kinematics::AnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::fanuc_m_20ib25::links);

FanucM20iB25::FanucM20iB25() : CatalogueModel(6, std::vector<double>(6, 0.0), fanuc_m_20ib25::chain) {
    catalogue::set_up(*this, fanuc_m_20ib25::data, default_link_obstacles);
    ik_type = IKType::analytic;
    // The lengths come from the chain rows: 0.075 from the second, 0.12 from the fourth with its
    // sign reversed, then 0.65, 0.905, 0.865 and 0.1 from the first, third, fifth and sixth.
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.075, -0.12, 0.0, 0.65, 0.905, 0.865, 0.1, {0.0, 0.0, -1.5707963267948966, -3.141592653589793, 0.0, 0.0},
        {1, 1, -1, -1, 1, -1}});
}

template class CatalogueModel<FanucM20iB25, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
