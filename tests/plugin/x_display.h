// An X server of the test's own (Xvfb on a free display number) and a user at it: finds the
// plug-in's windows and clicks and types into them through the XTEST extension.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace FilterSpace::test {

// An X server of the test's own: Xvfb on the display number it picks itself (-displayfd, so that
// servers started at once by tests running side by side never share one), ended with the
// object. It gets no descriptor of the test's but the one it names its display on.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        constexpr int kDisplayFd = 3;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);
        posix_spawn_file_actions_addclosefrom_np(&actions, kDisplayFd + 1);
        const char* argv[] = {"Xvfb",    "-displayfd", "3",           "-nolisten", "tcp",
                              "-screen", "0",          "1024x768x24", nullptr};
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        display_ = ReadDisplay(fds[0]);
        close(fds[0]);
        if (display_.empty()) Kill();
    }
    ~Xvfb() { Kill(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Empty when the server did not start.
    const std::string& display() const { return display_; }
    // Freezes the server: it keeps its socket and never answers.
    void Stop() const {
        if (pid_ > 0) kill(pid_, SIGSTOP);
    }
    // Ends the server, letting it remove its lock file and socket first, so that the display
    // number is free again for the next server at once.
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        kill(pid_, SIGCONT);  // a stopped server takes its SIGTERM only once it runs again
        pid_t ended = 0;
        for (int i = 0; i < 200 && (ended = waitpid(pid_, nullptr, WNOHANG)) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

private:
    // The display the server names once it accepts connections, waiting up to ten seconds.
    std::string ReadDisplay(int from) const {
        if (pid_ <= 0) return {};
        std::string number;
        pollfd watched{from, POLLIN, 0};
        char buffer[16];
        while (number.find('\n') == std::string::npos && poll(&watched, 1, 10000) == 1) {
            const ssize_t n = read(from, buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<size_t>(n));
        }
        if (number.find('\n') == std::string::npos) return {};
        return ":" + number.substr(0, number.find('\n'));
    }

    pid_t pid_ = -1;
    std::string display_;
};

// Where a window lies on the root window.
struct WindowPlace {
    xcb_window_t window;
    int x, y, width, height;
};

class XUser {
public:
    explicit XUser(const std::string& display)
        : connection_(xcb_connect(display.c_str(), nullptr)) {}
    ~XUser() { xcb_disconnect(connection_); }
    XUser(const XUser&) = delete;
    XUser& operator=(const XUser&) = delete;

    // The first mapped top-level window of `width` x `height` or larger, waiting up to ten
    // seconds for it.
    std::optional<WindowPlace> WaitForWindow(int width, int height) {
        for (int i = 0; i < 1000; ++i) {
            if (auto place = FindWindow(width, height)) return place;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    void Click(int x, int y) {
        Fake(XCB_MOTION_NOTIFY, 0, x, y);
        Fake(XCB_BUTTON_PRESS, 1, x, y);
        Fake(XCB_BUTTON_RELEASE, 1, x, y);
    }

    // Moves the pointer from one place to another with the left button held.
    void Drag(int x0, int y0, int x1, int y1) {
        Fake(XCB_MOTION_NOTIFY, 0, x0, y0);
        Fake(XCB_BUTTON_PRESS, 1, x0, y0);
        Fake(XCB_MOTION_NOTIFY, 0, x1, y1);
        Fake(XCB_BUTTON_RELEASE, 1, x1, y1);
    }

    // Presses and releases the key that gives `keysym` without modifiers.
    void Press(uint32_t keysym) {
        const xcb_keycode_t key = KeyCode(keysym);
        Fake(XCB_KEY_PRESS, key, 0, 0);
        Fake(XCB_KEY_RELEASE, key, 0, 0);
    }

    // The window's pixels, four bytes each (blue, green, red, unused) row after row; empty
    // when the server gives another format.
    std::vector<uint8_t> Grab(const WindowPlace& place) {
        auto* image =
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, place.window,
                                              0, 0, static_cast<uint16_t>(place.width),
                                              static_cast<uint16_t>(place.height), ~0u),
                                nullptr);
        std::vector<uint8_t> pixels;
        const size_t size = static_cast<size_t>(place.width) * place.height * 4;
        if (image && static_cast<size_t>(xcb_get_image_data_length(image)) == size)
            pixels.assign(xcb_get_image_data(image), xcb_get_image_data(image) + size);
        free(image);
        return pixels;
    }

private:
    std::optional<WindowPlace> FindWindow(int width, int height) {
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr);
        if (!tree) return std::nullopt;
        std::optional<WindowPlace> found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            auto* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            auto* geometry = xcb_get_geometry_reply(
                connection_, xcb_get_geometry(connection_, children[i]), nullptr);
            if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                geometry->width >= width && geometry->height >= height)
                found = WindowPlace{children[i], geometry->x, geometry->y, geometry->width,
                                    geometry->height};
            free(attributes);
            free(geometry);
        }
        free(tree);
        return found;
    }

    xcb_keycode_t KeyCode(uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* map = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
        xcb_keycode_t found = 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int k = 0; k < count && found == 0; ++k)
            if (syms[k * map->keysyms_per_keycode] == keysym) found = setup->min_keycode + k;
        free(map);
        EXPECT_NE(found, 0) << "no key gives keysym " << keysym;
        return found;
    }

    void Fake(uint8_t type, uint8_t detail, int x, int y) {
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, root,
                            static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
        // A round trip, so that the event has happened when the call returns.
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    xcb_connection_t* connection_;
};

}  // namespace FilterSpace::test
