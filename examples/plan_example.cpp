// The main example: builds a small scene description and prints it as JSON.
#include <iostream>

#include <nlohmann/json.hpp>
#include <velkor/velkor.hpp>

int main() {
    using velkor::Frame;

    // A tool pose: 0.4 m in front of the base, 0.3 m up, tilted about x.
    Frame const base = Frame::from_translation(0.0, 0.0, 0.1);
    Frame const tool = base * Frame::from_euler(0.4, 0.0, 0.2, 0.5, 0.0, 0.0);
    Frame const midway = base.interpolate(0.5, tool);

    velkor::Camera const camera("ExampleCam", "overview", Frame::from_euler(1.0, 0.0, 1.5, 3.14159, 0.0, 0.0),
                                velkor::Intrinsics(600.0, 600.0, 320.0, 240.0, 640, 480));

    nlohmann::json out;
    out["tool"] = tool;
    out["tool_euler"] = tool.to_euler();
    out["midway"] = midway;
    out["distance"] = {{"translational", base.translational_distance(tool)},
                       {"angular", base.angular_distance(tool)}};
    out["camera"] = camera;
    std::cout << out.dump(2) << std::endl;
    return 0;
}
