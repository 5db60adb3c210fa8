/*
 * Draws a download's progress as one terminal line that is redrawn in place. `show` builds the
 * text with `progress_line` and keeps it in `last`, which both suppresses identical redraws and
 * tells `finish` whether a line is open.
 */
#include "velkor/cloud/progress_bar.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace velkor::cloud {

namespace {

constexpr std::uint64_t cells = 32;

// received * scale / total without overflow, for received <= total.
std::uint64_t share(std::uint64_t received, std::uint64_t total, std::uint64_t scale) {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(received) * scale / total);
}

}  // namespace

std::string progress_line(std::string const& name, std::uint64_t received, std::uint64_t total) {
    std::string line = "Download '" + name + "'";
    // An unknown total gives a plain count, and keeps `share` from dividing by zero.
    if (total == 0) return line + " " + std::to_string(received / 1024) + " KiB";
    received = std::min(received, total);
    // At 512 of 1024 bytes `done` is 16: 16 '=', one '>' and 15 spaces, then 50%. At the full size
    // it is 32, so no '>' is left.
    std::uint64_t const done = share(received, total, cells);
    line += " [";
    for (std::uint64_t i = 0; i < cells; ++i) line += i < done ? '=' : i == done ? '>' : ' ';
    return line + "] " + std::to_string(share(received, total, 100)) + "%";
}

ProgressBar::ProgressBar(std::string name) : name(std::move(name)), terminal(::isatty(STDOUT_FILENO) == 1) {}

void ProgressBar::show(std::uint64_t received, std::uint64_t total) {
    if (!terminal) return;
    std::string line = progress_line(name, received, total);
    if (line == last) return;
    std::fputs(line.c_str(), stdout);
    // The carriage return lets the next line overwrite this one.
    std::fputc('\r', stdout);
    std::fflush(stdout);
    last = std::move(line);
}

void ProgressBar::finish() {
    // Nothing was drawn, or the line is already ended, so no stray newline is printed.
    if (last.empty()) return;
    std::fputc('\n', stdout);
    std::fflush(stdout);
    last.clear();
}

}  // namespace velkor::cloud
