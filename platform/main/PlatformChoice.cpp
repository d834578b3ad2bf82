/*
 * Works out the value for QT_QPA_PLATFORM before Qt starts, or a message saying why there is none.
 * The probes look at the environment, the Wayland socket and the plugin files and fill a
 * PlatformSurroundings; ChoosePlatform then decides from that struct alone, without touching the
 * system. The caller has to do this before it constructs QApplication, because the result takes
 * effect through the environment.
 */
#include "main/PlatformChoice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <QString>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace start {
namespace {

bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

std::string Lower(const char* text) {
    std::string lower = Set(text) ? text : "";
    // The cast to unsigned char is required: tolower is undefined for negative values other than
    // EOF, which a signed char above 127 would become.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Where the Wayland compositor listens: WAYLAND_DISPLAY, relative to the runtime directory.
bool WaylandSocketThere() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!Set(name)) return false;
    std::filesystem::path path = name;
    // An absolute WAYLAND_DISPLAY is used as it stands and needs no XDG_RUNTIME_DIR.
    if (path.is_relative()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!Set(runtime)) return false;
        path = std::filesystem::path(runtime) / path;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Tests for the file by name and loads nothing, so a plugin that is present but fails to load
// still counts as installed.
bool PluginInstalled(const char* file) {
    std::vector<std::filesystem::path> directories;
    if (const char* extra = std::getenv("QT_PLUGIN_PATH"); Set(extra)) {
        std::string paths = extra;
        // Splits at colons and skips empty parts: "/a::/b" gives "/a" (0 to 2), nothing at 3, then
        // "/b" (4 to 6), and start becomes 7, past the size, which ends the loop.
        for (std::size_t start = 0; start <= paths.size();) {
            const std::size_t end = std::min(paths.find(':', start), paths.size());
            if (end > start) directories.emplace_back(paths.substr(start, end - start));
            start = end + 1;
        }
    }
    directories.emplace_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString());
    for (const auto& directory : directories) {
        // With an error code, an unreadable directory counts as lacking the plugin instead of
        // throwing.
        std::error_code error;
        if (std::filesystem::exists(directory / "platforms" / file, error)) return true;
    }
    return false;
}

}  // namespace

std::variant<std::string, NoPlatform> ChoosePlatform(const PlatformSurroundings& around) {
    // The empty string tells the caller to leave QT_QPA_PLATFORM alone.
    if (Set(around.qpaPlatform)) return std::string();
    // Qt's own pick: Wayland in a Wayland session but GNOME's, where it takes X11.
    const bool waylandFirst = Lower(around.sessionType) == "wayland" && Lower(around.currentDesktop).find("gnome") == std::string::npos;
    const bool wayland = around.waylandSocket && around.waylandPlugin;
    const bool xcb = Set(around.display) && around.xcbPlugin;
    std::string platforms;
    // In each pass `first` means "this is Wayland's turn". With waylandFirst the passes are true,
    // false and can give "wayland;xcb"; without it they are false, true and can give
    // "xcb;wayland".
    for (const bool first : {waylandFirst, !waylandFirst}) {
        const bool take = first ? wayland : xcb;
        if (!take) continue;
        if (!platforms.empty()) platforms += ';';
        platforms += first ? "wayland" : "xcb";
    }
    if (!platforms.empty()) return platforms;

    // Nothing was usable, so a display that is set here also implies that the xcb plugin is
    // absent.
    if (around.waylandSocket && !around.waylandPlugin) {
        return NoPlatform{"telvarin: cannot start on this Wayland desktop: Qt's Wayland platform plugin is not installed "
                          "(the package qt6-wayland)" +
                          std::string(Set(around.display) ? ", nor its X11 one (the package libqt6gui6)\n" : "\n")};
    }
    if (Set(around.display)) {
        return NoPlatform{"telvarin: cannot start on this X11 desktop: Qt's X11 platform plugin is not installed "
                          "(the package libqt6gui6)\n"};
    }
    return NoPlatform{"telvarin: cannot start: no Wayland compositor answers at WAYLAND_DISPLAY, and there is no X "
                      "display (DISPLAY)\n"};
}

PlatformSurroundings CurrentPlatformSurroundings() {
    return PlatformSurroundings{
        .qpaPlatform = std::getenv("QT_QPA_PLATFORM"),
        .sessionType = std::getenv("XDG_SESSION_TYPE"),
        .currentDesktop = std::getenv("XDG_CURRENT_DESKTOP"),
        .display = std::getenv("DISPLAY"),
        .waylandSocket = WaylandSocketThere(),
        .xcbPlugin = PluginInstalled("libqxcb.so"),
        .waylandPlugin = PluginInstalled("libqwayland-generic.so") || PluginInstalled("libqwayland-egl.so"),
    };
}

}  // namespace start
