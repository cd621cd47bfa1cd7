// What the window does with a navigation the page starts: load it (the page's own documents),
// hand it to the system's opener (links out of the launcher), or refuse it. Nothing from
// elsewhere is ever loaded into the window.
#pragma once

#include <string>

namespace tw {

// The custom schemes of the window: the page's own files and the local-file protocol.
inline constexpr const char* kPageScheme = "tarnwick";
inline constexpr const char* kLocalFileScheme = "tarnwick-file";
inline constexpr const char* kPageOrigin = "tarnwick://app";

enum class LinkAction { Load, OpenExternal, Refuse };

struct Navigation {
    std::string url;
    bool newWindow = false;  // a link or script that asks for another window
    bool userClick = false;  // a link click or a window opened by a click
    unsigned button = 1;     // 1 primary, 2 middle, 3 secondary
    bool control = false, shift = false;
    bool option = false;   // Alt on Linux
    bool command = false;  // Super or Meta on Linux
};

LinkAction decide_navigation(const Navigation& nav);

// The lower-cased scheme of an address, empty when it has none.
std::string url_scheme(const std::string& url);

}  // namespace tw
