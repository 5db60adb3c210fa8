#include "readers.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "velkor/convex.hpp"
#include "velkor/custom_robot/custom_robot.hpp"
#include "velkor/environment/environment.hpp"
#include "velkor/error.hpp"
#include "velkor/json_util.hpp"
#include "velkor/loading/plan_file_key.hpp"
#include "velkor/motions/motions.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/planner.hpp"
#include "velkor/robots/robot.hpp"
#include "velkor/robots/universal_ur5e.hpp"
#include "velkor/targets/point.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor::fuzz {

namespace {

nlohmann::json document(std::string_view bytes) { return parse_json(bytes, "file", "fuzz input"); }

// An obstacle that is read is also placed beside a robot and checked once:
// the collision tests must come back for whatever the reader accepts.
void obstacle(std::string_view bytes) {
    Obstacle obstacle;
    from_json(document(bytes), obstacle);
    static auto const robot = std::make_shared<robots::UniversalUR5e>();
    static auto const environment = std::make_shared<Environment>(robot);
    auto const placed = environment->add_obstacle(obstacle);
    environment->check_collision(robot, std::vector<double>(6, 0.0));
    environment->remove_obstacle(placed);
}

void target(std::string_view bytes) {
    auto const j = document(bytes);
    ExactPoint exact;
    from_json(j, exact);
    Point point;
    from_json(j, point);
}

void motion(std::string_view bytes) {
    AnyMotion motion;
    motions::from_json(document(bytes), motion);
}

void robot(std::string_view bytes) { Robot::load_from_json(document(bytes), std::filesystem::temp_directory_path()); }

void trajectory(std::string_view bytes) { Trajectory::from_json(std::string(bytes)); }

void obj(std::string_view bytes) {
    std::istringstream stream{std::string(bytes)};
    load_obj("fuzz.obj", stream, std::nullopt);
}

void stl(std::string_view bytes) {
    std::istringstream stream{std::string(bytes)};
    if (is_stl_file_ascii(stream)) {
        stream.clear();
        stream.seekg(0);
        load_stl_ascii("fuzz.stl", stream, std::nullopt);
    } else {
        stream.clear();
        stream.seekg(0);
        load_stl_binary("fuzz.stl", stream, std::nullopt);
    }
}

// A file of this process that the inputs of a file reader are written to,
// removed when the process ends.
struct ProcessFile {
    explicit ProcessFile(std::string const& extension)
        : path(std::filesystem::temp_directory_path() /
               ("velkor-fuzz-" + std::to_string(::getpid()) + extension)) {}
    ~ProcessFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }

    void write(std::string_view bytes) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path path;
};

// The URDF reader takes a file: each input is written to one of this process.
void urdf(std::string_view bytes) {
    static ProcessFile const file(".urdf");
    file.write(bytes);
    robots::CustomRobot::load_from_urdf_file(file.path, "base_link", "flange");
}

// A motion plan as stored: encrypted with the default key. The planner
// forgets what an input loaded before the next one.
void motion_plan_file(std::string_view bytes) {
    static ProcessFile const file(".velkor-plan");
    static auto const planner = std::make_shared<Planner>(std::make_shared<robots::UniversalUR5e>(), 0.004);
    planner->motions.clear();
    planner->policies.clear();
    file.write(bytes);
    planner->load_motion_plan(file.path);
}

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// `plain` encrypted as plan files are, with the default key.
std::string encrypt_plan(std::string_view plain) {
    PlanFileKey const key;
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> const context(EVP_CIPHER_CTX_new());
    std::string cipher(plain.size() + 16, '\0');
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    int update = 0;
    int final = 0;
    bool const done =
        context &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<unsigned char const*>(key.key.data()),
                           reinterpret_cast<unsigned char const*>(key.iv.data())) == 1 &&
        EVP_EncryptUpdate(context.get(), out, &update, reinterpret_cast<unsigned char const*>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), out + update, &final) == 1;
    if (!done) throw std::runtime_error("could not encrypt a motion plan");
    cipher.resize(static_cast<std::size_t>(update + final));
    return cipher;
}

// A motion plan's BSON document, encrypted here, so that inputs reach the
// plan reader past the cipher.
void motion_plan(std::string_view bytes) { motion_plan_file(encrypt_plan(bytes)); }

}  // namespace

std::vector<Reader> const& readers() {
    static std::vector<Reader> const all{
        {"obstacle_json", obstacle}, {"target_json", target}, {"motion_json", motion},
        {"robot_json", robot},       {"trajectory_json", trajectory}, {"obj", obj},
        {"stl", stl},                {"urdf", urdf},
        {"motion_plan", motion_plan}, {"motion_plan_file", motion_plan_file},
    };
    return all;
}

Reader const& reader(std::string_view name) {
    for (auto const& r : readers()) {
        if (name == r.name) return r;
    }
    throw std::invalid_argument("no reader named '" + std::string(name) + "'");
}

void run_reader(Reader const& reader, std::uint8_t const* data, std::size_t size) {
    try {
        reader.read(std::string_view(reinterpret_cast<char const*>(data), size));
    } catch (VelkorError const&) {
    } catch (nlohmann::json::exception const&) {
    }
}

}  // namespace velkor::fuzz
