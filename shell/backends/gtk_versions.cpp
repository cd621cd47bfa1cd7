// The versions of the window's libraries, for the support report.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace tw {

std::string window_versions_text() {
    auto v = [](unsigned a, unsigned b, unsigned c) {
        return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
    };
    return "WebKitGTK " + v(webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version()) +
           "\nGTK " + v(gtk_get_major_version(), gtk_get_minor_version(), gtk_get_micro_version());
}

}  // namespace tw
