#include "shell/links.h"

#include <cctype>

namespace tw {

std::string url_scheme(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    std::string s;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
        s.push_back(static_cast<char>(std::tolower(c)));
    }
    return std::isalpha(static_cast<unsigned char>(s[0])) ? s : "";
}

LinkAction decide_navigation(const Navigation& nav) {
    const std::string scheme = url_scheme(nav.url);
    const bool outside = scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";

    if (outside && nav.userClick) {
        // A link meant for another window goes out on a plain primary click; Control or Shift
        // sends any link out. A click in the same window also goes out rather than leaving the
        // frameless window stranded on a foreign site.
        if (nav.control || nav.shift) return LinkAction::OpenExternal;
        if (!nav.newWindow) return nav.button == 1 ? LinkAction::OpenExternal : LinkAction::Refuse;
        if (nav.button == 1 && !nav.option && !nav.command) return LinkAction::OpenExternal;
        return LinkAction::Refuse;
    }
    if (nav.newWindow) return LinkAction::Refuse;  // one window only
    if (scheme == kPageScheme) return LinkAction::Load;
    // Empty frames the page makes itself carry its own origin.
    if (nav.url == "about:blank" || nav.url == "about:srcdoc") return LinkAction::Load;
    // Everything else: script navigations to other sites, dropped files (file:), data: pages.
    return LinkAction::Refuse;
}

}  // namespace tw
