// What the core needs from the platform shell: the window operations and the system's URL
// opener. The GTK window implements it, and so does the headless invoke mode (no window).
#pragma once

#include <string>

#include "core/result.h"

namespace tw {

class Platform {
public:
    virtual ~Platform() = default;
    // Hands an address to the system's opener (the default browser for web links).
    virtual Status open_external(const std::string& url) = 0;
    // Restores, shows and focuses the main window; nothing when there is none.
    virtual void bring_to_front() = 0;
    virtual void hide_window() = 0;
    virtual bool has_window() const = 0;
};

}  // namespace tw
