/*
 * Builds the obstacles of the test scenes out of axis-aligned boxes, each given by its full side
 * lengths and its centre in metres. The public functions pick a group of boxes, and all of them
 * pass through add_box. The obstacle names matter beyond display: the joint pair table in
 * scene.cpp refers to some of them by their exact text.
 */
#include "layout.hpp"

#include <string>

namespace velkor::scenes {

namespace {

void add_box(Environment& environment, std::string const& name, double sx, double sy, double sz, double x, double y,
             double z, float margin) {
    environment.add_obstacle(name, Box{float(sx), float(sy), float(sz)}, Frame::from_translation(x, y, z), "a0a0a0",
                             margin);
}

void add_shelf(Environment& environment, float margin) {
    // The shelf spans x from 0.65 - 0.15 = 0.5 to 0.8 and y from -0.42 to 0.42.
    double const x = 0.65, depth = 0.3, width = 0.84, board = 0.02;
    add_box(environment, "shelf bottom", depth, width, board, x, 0.0, 0.01, margin);
    add_box(environment, "shelf middle board", depth, width, board, x, 0.0, 0.36, margin);
    add_box(environment, "shelf top board", depth, width, board, x, 0.0, 0.72, margin);
    // The centre at x = 0.65 + 0.15 - 0.01 = 0.79 puts the outer face flush with the boards' rear
    // edge at 0.8.
    add_box(environment, "shelf back", board, width, 0.73, x + depth / 2 - board / 2, 0.0, 0.365, margin);
    add_box(environment, "shelf left side", depth, board, 0.73, x, width / 2 - board / 2, 0.365, margin);
    add_box(environment, "shelf right side", depth, board, 0.73, x, -width / 2 + board / 2, 0.365, margin);
    // From 0.185 - 0.165 = 0.02 to 0.35, which exactly fills the gap between the bottom board and
    // the underside of the middle one.
    add_box(environment, "shelf divider", depth, board, 0.33, x, 0.0, 0.185, margin);
}

void add_boxes(Environment& environment, float margin) {
    add_box(environment, "front box", 0.24, 0.24, 0.36, 0.5, 0.0, 0.18, margin);
    add_box(environment, "left box", 0.3, 0.2, 0.2, 0.05, 0.5, 0.1, margin);
    add_box(environment, "back box", 0.2, 0.3, 0.26, -0.4, -0.3, 0.13, margin);
}

void add_cage(Environment& environment, float margin) {
    double const x0 = 0.35, x1 = 0.8, y0 = -0.35, y1 = 0.35, height = 0.4, bar = 0.03;
    int count = 0;
    auto post = [&](double x, double y) {
        add_box(environment, "cage post " + std::to_string(++count), bar, bar, height, x, y, height / 2, margin);
    };
    // Six posts along the two long sides, at x = 0.35, 0.575 and 0.8; the next loop adds four on
    // the short sides, so the numbers run from 1 to 10.
    for (double x : {x0, (x0 + x1) / 2, x1}) {
        post(x, y0);
        post(x, y1);
    }
    for (double y : {-0.12, 0.12}) {
        post(x0, y);
        post(x1, y);
    }
    // Rail centres at 0.2 and 0.385; the upper rail ends level with the posts at 0.4.
    for (double z : {height / 2, height - bar / 2}) {
        std::string const level = z < height / 2 + 0.01 ? "middle" : "top";
        // The extra `bar` lets the rail cover the corner posts completely: 0.7 + 0.03 = 0.73 m.
        add_box(environment, "cage " + level + " rail near", bar, y1 - y0 + bar, bar, x0, 0.0, z, margin);
        add_box(environment, "cage " + level + " rail far", bar, y1 - y0 + bar, bar, x1, 0.0, z, margin);
        add_box(environment, "cage " + level + " rail left", x1 - x0 + bar, bar, bar, (x0 + x1) / 2, y1, z, margin);
        add_box(environment, "cage " + level + " rail right", x1 - x0 + bar, bar, bar, (x0 + x1) / 2, y0, z, margin);
    }
}

}  // namespace

// The centre lies half the thickness below zero, so the top is at -0.02 + 0.02 = 0. The table has
// no safety margin, whatever the layout uses.
void add_table(Environment& environment) { add_box(environment, "table", 1.8, 1.8, 0.04, 0.1, 0.0, -0.02, 0.0f); }

void add_layout(Environment& environment, Layout layout, float margin) {
    switch (layout) {
        case Layout::Shelf: add_shelf(environment, margin); break;
        case Layout::Boxes: add_boxes(environment, margin); break;
        case Layout::Cage: add_cage(environment, margin); break;
    }
}

}  // namespace velkor::scenes
