// Times a program from exec to its first drawn frame: its window (found by
// WM_CLASS) is mapped and the inside of it is no longer all black, as the X
// server holds it. Prints milliseconds, then ends the program.
// usage: firstframe <class> <program> [args...]
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
std::string ClassOf(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    std::string out;
    if (r) {
        out.assign(static_cast<const char*>(xcb_get_property_value(r)),
                   static_cast<size_t>(xcb_get_property_value_length(r)));
        for (char& ch : out)
            if (ch == '\0') ch = ' ';
        free(r);
    }
    return out;
}

// A viewable window of the class, searched depth first; 0 when none.
xcb_window_t Find(xcb_connection_t* c, xcb_window_t w, const std::string& cls)
{
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    if (viewable && ClassOf(c, w).find(cls) != std::string::npos) return w;
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!t) return 0;
    xcb_window_t found = 0;
    const xcb_window_t* kids = xcb_query_tree_children(t);
    for (int i = 0; i < xcb_query_tree_children_length(t) && !found; ++i)
        found = Find(c, kids[i], cls);
    free(t);
    return found;
}

// True when some pixel in the window's middle band is not black.
bool Drawn(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g) return false;
    const uint16_t width = g->width, height = g->height;
    free(g);
    if (width < 4 || height < 4) return false;
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, static_cast<int16_t>(height / 2),
                      width, 2, ~0u),
        nullptr);
    if (!img) return false;
    const uint8_t* p = xcb_get_image_data(img);
    const int n = xcb_get_image_data_length(img);
    bool any = false;
    for (int i = 0; i < n && !any; ++i)
        any = (i % 4 != 3) && p[i] != 0;
    free(img);
    return any;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <class> <program> [args...]\n", argv[0]);
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    double ms = -1;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        const xcb_window_t w = Find(c, root, argv[1]);
        if (w && Drawn(c, w)) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                           start)
                     .count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(c);
    if (ms < 0) return 1;
    std::printf("%.1f\n", ms);
    return 0;
}
