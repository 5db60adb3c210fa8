#include "model_rows.hpp"

#include <random>

#include "velkor/robots/abb_irb1200_590.hpp"
#include "velkor/robots/franka_panda.hpp"
#include "velkor/robots/kuka_kr6_r700_sixx.hpp"
#include "velkor/robots/universal_ur5e.hpp"
#include "velkor/robots/abb_irb1300_714.hpp"
#include "velkor/robots/abb_irb1600_612.hpp"
#include "velkor/robots/abb_irb4600_60205.hpp"
#include "velkor/robots/abb_irb6700_150320.hpp"
#include "velkor/robots/fanuc_lr_10ia10.hpp"
#include "velkor/robots/fanuc_lrmate200id7l.hpp"
#include "velkor/robots/fanuc_m_20ib25.hpp"
#include "velkor/robots/fanuc_m_710ic45m.hpp"
#include "velkor/robots/kuka_kr70_r2100.hpp"
#include "velkor/robots/mecademic_meca500.hpp"
#include "velkor/robots/yaskawa_gp12.hpp"
#include "velkor/robots/yaskawa_gp50.hpp"
#include "velkor/robots/yaskawa_hc20.hpp"

namespace velkor::catalogue_test {

namespace {

constexpr double quarter = 1.5707963267948966;

std::vector<std::pair<std::string, std::size_t>> six_links(std::vector<std::string> const& names) {
    std::vector<std::pair<std::string, std::size_t>> links;
    for (auto const& n : names) links.emplace_back(n, 72);
    return links;
}

}  // namespace

std::vector<ModelRow> const& model_rows() {
    static std::vector<ModelRow> const rows{
        {"abb_irb1200_5_90",
         "ABBIRB1200590",
         [] { return std::make_shared<robots::ABBIRB1200590>(); },
         6,
         250.0,
         0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-2.967, -1.745, -3.491, -4.712, -2.269, -6.283},
         {2.967, 2.269, 1.222, 4.712, 2.269, 6.283},
         {5.027, 4.189, 5.236, 6.981, 7.069, 10.472},
         {50.3, 41.9, 52.4, 69.8, 70.7, 104.7},
         {1508.1, 1256.7, 1570.8, 2094.3, 2120.7, 3141.6},
         six_links({"base_link", "link_1", "link_2", "link_3", "link_4", "link_5", "link_6"}),
         robots::ABBIRB1200590::default_link_obstacles},
        {"kuka_kr6_r700_sixx",
         "KukaKR6R700sixx",
         [] { return std::make_shared<robots::KukaKR6R700sixx>(); },
         6,
         std::nullopt,
         0,
         {0.0, -quarter, quarter, 0.0, 0.0, 0.0},
         {-2.9671, -3.3161, -2.0944, -3.2289, -2.0944, -6.1087},
         {2.9671, 0.7854, 2.7227, 3.2289, 2.0944, 6.1087},
         {6.2832, 5.236, 6.2832, 6.6497, 6.7719, 10.7338},
         {50.3, 41.9, 50.3, 53.2, 54.2, 85.9},
         {502.7, 418.9, 502.7, 532.0, 541.8, 858.7},
         six_links({"base_link", "link_1", "link_2", "link_3", "link_4", "link_5", "link_6"}),
         robots::KukaKR6R700sixx::default_link_obstacles},
        {"universal_ur5e",
         "UniversalUR5e",
         [] { return std::make_shared<robots::UniversalUR5e>(); },
         6,
         500.0,
         2,
         {0.0, -quarter, quarter, -quarter, -quarter, 0.0},
         {-6.2832, -6.2832, -3.1416, -6.2832, -6.2832, -6.2832},
         {6.2832, 6.2832, 3.1416, 6.2832, 6.2832, 6.2832},
         {3.1416, 3.1416, 3.1416, 3.1416, 3.1416, 3.1416},
         {25.1, 25.1, 25.1, 25.1, 25.1, 25.1},
         {251.3, 251.3, 251.3, 251.3, 251.3, 251.3},
         six_links({"base", "shoulder", "upperarm", "forearm", "wrist1", "wrist2", "wrist3"}),
         robots::UniversalUR5e::default_link_obstacles},
        {"franka_panda",
         "FrankaPanda",
         [] { return std::make_shared<robots::FrankaPanda>(); },
         7,
         1000.0,
         1,
         {0.0, 0.0, 0.0, -quarter, 0.0, quarter, 0.0},
         {-2.8973, -1.7628, -2.8973, -3.0718, -2.8973, -0.0175, -2.8973},
         {2.8973, 1.7628, 2.8973, -0.0698, 2.8973, 3.7525, 2.8973},
         {2.175, 2.175, 2.175, 2.175, 2.61, 2.61, 2.61},
         {15.0, 7.5, 10.0, 12.5, 15.0, 20.0, 20.0},
         {7500.0, 3750.0, 5000.0, 6250.0, 7500.0, 10000.0, 10000.0},
         {{"link0", 102}, {"link1", 152}, {"link2", 152}, {"link3", 152}, {"link4", 76}, {"link5", 53},
          {"link6", 191}, {"link7", 48}},
         robots::FrankaPanda::default_link_obstacles},
        {"abb_irb1300_7_14",
         "ABBIRB1300714",
         [] { return std::make_shared<robots::ABBIRB1300714>(); },
         6,
         250.0,
         0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-3.1416, -1.6581, -3.6652, -4.0143, -2.2689, -6.9813},
         {3.1416, 2.7053, 1.2043, 4.0143, 2.2689, 6.9813},
         {4.451, 3.142, 4.311, 8.727, 7.243, 12.566},
         {35.6, 25.1, 34.5, 69.8, 57.9, 100.5},
         {356.1, 251.4, 344.9, 698.2, 579.4, 1005.3},
         six_links({"link0", "link1", "link2", "link3", "link4", "link5", "link6"}),
         robots::ABBIRB1300714::default_link_obstacles},
        {"abb_irb1600_6_12",
         "ABBIRB1600612",
         [] { return std::make_shared<robots::ABBIRB1600612>(); },
         6,
         250.0,
         0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-3.1416, -1.0995, -4.1015, -3.4906, -2.0071, -6.9813},
         {3.1416, 1.9198, 0.9599, 3.4906, 2.0071, 6.9813},
         {2.618, 2.7925, 2.967, 5.585, 6.9813, 7.854},
         {26.2, 27.9, 29.7, 55.9, 69.8, 78.5},
         {785.4, 837.8, 890.1, 1675.5, 2094.4, 2356.2},
         six_links({"base_link", "link_1", "link_2", "link_3", "link_4", "link_5", "link_6"}),
         robots::ABBIRB1600612::default_link_obstacles,
         {},
         {{4, 6}},  // the maker's wrist meshes: link 6 reaches back to the wrist centre, into the fork
         {2}},      // the upper arm runs beside its joints' axes
        {"abb_irb4600_60_205",
         "ABBIRB460060205",
         [] { return std::make_shared<robots::ABBIRB460060205>(); },
         6,
         250.0,
         0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-3.1416, -1.5708, -3.1416, -6.9813, -2.181, -6.9813},
         {3.1416, 2.618, 1.309, 6.9813, 2.094, 6.9813},
         {3.0543, 3.0543, 3.0543, 4.3633, 4.363, 6.2832},
         {24.4, 24.4, 24.4, 34.9, 34.9, 50.3},
         {244.3, 244.3, 244.3, 349.1, 349.0, 502.7},
         six_links({"base_link", "link_1", "link_2", "link_3", "link_4", "link_5", "link_6"}),
         robots::ABBIRB460060205::default_link_obstacles},
        {"abb_irb6700_150_320",
         "ABBIRB6700150320",
         [] { return std::make_shared<robots::ABBIRB6700150320>(); },
         6,
         250.0,
         0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-2.9671, -1.1345, -3.1416, -5.236, -2.2689, -6.2832},
         {2.9671, 1.4835, 1.2217, 5.236, 2.2689, 6.2832},
         {1.7453, 1.5708, 1.5708, 2.9671, 2.0944, 3.3161},
         {14.0, 12.6, 12.6, 23.7, 16.8, 26.5},
         {139.6, 125.7, 125.7, 237.4, 167.6, 265.3},
         six_links({"base_link", "link_1", "link_2", "link_3", "link_4", "link_5", "link_6"}),
         robots::ABBIRB6700150320::default_link_obstacles},
        {"fanuc_lr_10ia10",
         "FanucLR10iA10",
         [] { return std::make_shared<robots::FanucLR10iA10>(); },
         6,
         std::nullopt,
         0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-3.2289, -1.7453, -2.6005, -3.3161, -2.1817, -6.2832},
         {3.2289, 2.5307, 4.8869, 3.3161, 2.1817, 6.2832},
         {5.236, 4.0143, 5.9341, 8.7266, 6.9813, 13.9626},
         {20.9, 16.1, 23.7, 34.9, 27.9, 55.9},
         {104.7, 80.3, 118.7, 174.5, 139.6, 279.3},
         six_links({"base_link", "link_1", "link_2", "link_3", "link_4", "link_5", "link_6"}),
         robots::FanucLR10iA10::default_link_obstacles},
        {"fanuc_lrmate200id7l",
         "FanucLRMate200iD7L",
         [] { return std::make_shared<robots::FanucLRMate200iD7L>(); },
         6,
         std::nullopt,
         0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-2.9671, -1.7453, -1.2217, -3.3161, -2.1817, -6.2832},
         {2.9671, 2.5307, 3.5779, 3.3161, 2.1817, 6.2832},
         {6.4577, 5.4105, 7.1558, 9.5993, 9.512, 17.4533},
         {77.5, 64.9, 85.9, 115.2, 114.1, 209.4},
         {1937.3, 1623.2, 2146.8, 2879.8, 2853.6, 5236.0},
         six_links({"base_link", "link_1", "link_2", "link_3", "link_4", "link_5", "link_6"}),
         robots::FanucLRMate200iD7L::default_link_obstacles},
        {"fanuc_m_20ib25",
         "FanucM20iB25",
         [] { return std::make_shared<robots::FanucM20iB25>(); },
         6,
         std::nullopt,
         0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-3.1416, -1.7453, -1.7977, -3.4907, -2.5307, -4.7124},
         {3.1416, 2.5307, 3.4907, 3.4907, 2.5307, 4.7124},
         {3.5779, 3.5779, 4.5379, 7.2431, 7.2431, 15.3589},
         {14.3, 14.3, 18.2, 29.0, 29.0, 61.4},
         {71.6, 71.6, 90.8, 144.9, 144.9, 307.2},
         six_links({"base_link", "link_1", "link_2", "link_3", "link_4", "link_5", "link_6"}),
         robots::FanucM20iB25::default_link_obstacles},
        {"fanuc_m_710ic45m",
         "FanucM710iC45M",
         [] { return std::make_shared<robots::FanucM710iC45M>(); },
         6,
         std::nullopt,
         0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-3.1416, -1.5708, -2.7925, -6.9813, -2.1817, -6.9813},
         {3.1416, 2.3562, 4.8869, 6.9813, 2.1817, 6.9813},
         {3.1416, 3.1416, 3.1416, 4.3633, 4.3633, 6.2832},
         {25.1, 25.1, 25.1, 34.9, 34.9, 50.3},
         {251.3, 251.3, 251.3, 349.1, 349.1, 502.7},
         {{"base_link", 66}, {"link_1", 72}, {"link_2", 72}, {"link_3", 72}, {"link_4", 72}, {"link_5", 72},
          {"link_6", 72}},
         robots::FanucM710iC45M::default_link_obstacles},
        {"kuka_kr70_r2100",
         "KukaKR70R2100",
         [] { return std::make_shared<robots::KukaKR70R2100>(); },
         6,
         250.0,
         0,
         {0.0, -quarter, quarter, 0.0, 0.0, 0.0},
         {-3.2289, -3.0543, -2.0944, -3.1416, -2.1817, -6.1087},
         {3.2289, 1.0472, 2.8798, 3.1416, 2.1817, 6.1087},
         {3.1416, 2.7572, 2.7925, 4.0143, 4.0143, 5.5851},
         {25.1, 22.1, 22.3, 32.1, 32.1, 44.7},
         {251.3, 220.6, 223.4, 321.1, 321.1, 446.8},
         six_links({"base_link", "link_1", "link_2", "link_3", "link_4", "link_5", "link_6"}),
         robots::KukaKR70R2100::default_link_obstacles,
         {},
         {},
         {2}},  // the upper arm runs beside its joints' axes
        {"mecademic_meca500",
         "MecademicMeca500",
         [] { return std::make_shared<robots::MecademicMeca500>(); },
         6,
         std::nullopt,
         0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-3.0543, -1.2217, -2.3562, -2.9671, -2.0071, -6.2832},
         {3.0543, 1.5708, 1.2217, 2.9671, 2.0071, 6.2832},
         {3.927, 3.927, 3.927, 6.1087, 6.1087, 8.7266},
         {7.9, 7.9, 7.9, 12.2, 12.2, 17.5},
         {39.3, 39.3, 39.3, 61.1, 61.1, 87.3},
         six_links({"base", "j1", "j2", "j3", "j4", "j5", "j6"}),
         robots::MecademicMeca500::default_link_obstacles},
        {"yaskawa_gp12",
         "YaskawaGP12",
         [] { return std::make_shared<robots::YaskawaGP12>(); },
         6,
         40.0,
         0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-2.9671, -1.5708, -1.4835, -3.4907, -2.618, -7.9412},
         {2.9671, 2.7053, 2.618, 3.4907, 2.618, 7.9412},
         {4.5379, 4.0143, 4.5379, 8.203, 8.203, 12.2173},
         {36.3, 32.1, 36.3, 65.6, 65.6, 97.7},
         {363.0, 321.1, 363.0, 656.2, 656.2, 977.4},
         six_links({"base_link", "link_1_s", "link_2_l", "link_3_u", "link_4_r", "link_5_b", "link_6_t"}),
         robots::YaskawaGP12::default_link_obstacles,
         {},
         {},
         {2}},  // the lower arm runs beside the shoulder
        {"yaskawa_gp50",
         "YaskawaGP50",
         [] { return std::make_shared<robots::YaskawaGP50>(); },
         6,
         40.0,
         0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-3.1416, -1.5708, -1.3963, -6.2832, -2.1817, -6.2832},
         {3.1416, 2.3562, 3.5954, 6.2832, 2.1817, 6.2832},
         {3.1416, 3.1067, 3.1067, 4.3633, 4.3633, 6.2832},
         {25.1, 24.9, 24.9, 34.9, 34.9, 50.3},
         {251.3, 248.5, 248.5, 349.1, 349.1, 502.7},
         six_links({"base_link", "link_1_s", "link_2_l", "link_3_u", "link_4_r", "link_5_b", "link_6_t"}),
         robots::YaskawaGP50::default_link_obstacles},
        {"yaskawa_hc20",
         "YaskawaHC20",
         [] { return std::make_shared<robots::YaskawaHC20>(); },
         6,
         40.0,
         0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-3.6652, -3.1416, -1.1694, -3.6652, -3.1416, -3.6652},
         {3.6652, 3.1416, 4.311, 3.6652, 3.1416, 3.6652},
         {1.3963, 1.3963, 2.0944, 2.2689, 3.1416, 3.1416},
         {11.2, 11.2, 16.8, 18.2, 25.1, 25.1},
         {111.7, 111.7, 167.6, 181.5, 251.3, 251.3},
         six_links({"base_link", "link_1_s", "link_2_l_002", "link_3_u", "link_4_r", "link_5_b", "link_6_t"}),
         robots::YaskawaHC20::default_link_obstacles,
         {{2, {64, 64}}},  // the lower arm: its elbow end, then its shoulder end
         {{4, 6}},         // the forearm's wrist fork and the flange share the space around axis 5
         {2}},             // the lower arm runs beside the shoulder



    };
    return rows;
}

std::vector<double> random_position(ModelRow const& row, unsigned seed, double margin) {
    std::mt19937 rng(seed);
    std::vector<double> q(row.dof);
    for (std::size_t i = 0; i < row.dof; ++i) {
        std::uniform_real_distribution<double> d(row.min_position[i] + margin, row.max_position[i] - margin);
        q[i] = d(rng);
    }
    return q;
}

std::string row_name(::testing::TestParamInfo<ModelRow> const& info) { return info.param.model; }

}  // namespace velkor::catalogue_test
