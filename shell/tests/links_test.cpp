/*
 * Checks decide_navigation as a table: each row gives a navigation and whether it should load in
 * the page, open outside or be refused. The outcome depends on the address's scheme, on whether a
 * user's click began it, on the target window and on the button and keys held.
 */
#include <gtest/gtest.h>

#include "shell/links.h"

namespace tw {
namespace {

Navigation click(std::string url, bool newWindow) {
    Navigation n;
    n.url = std::move(url);
    n.newWindow = newWindow;
    n.userClick = true;
    return n;
}

TEST(Links, WhereEachNavigationGoes) {
    // Takes the navigation by value and returns the changed copy, so a row can alter one or two
    // fields without affecting another.
    auto with = [](Navigation n, auto change) {
        change(n);
        return n;
    };
    const auto Load = LinkAction::Load, Out = LinkAction::OpenExternal, Refuse = LinkAction::Refuse;
    // Rows that differ in one key show precedence: Option alone refuses the new-window link, but
    // Shift together with Option sends it out.
    struct Case {
        const char* what;
        Navigation nav;
        LinkAction want;
    } cases[] = {
        {"the page's own documents load", with(Navigation{}, [](auto& n) { n.url = "tarnwick://app/index.html"; }), Load},
        {"a link to another window goes out", click("https://tarnwick.net/news", true), Out},
        {"mailto and tel go out", click("mailto:help@tarnwick.net", true), Out},
        {"tel", click("tel:+441234", true), Out},
        {"Option held: nothing", with(click("https://x.test/", true), [](auto& n) { n.option = true; }), Refuse},
        {"Command held: nothing", with(click("https://x.test/", true), [](auto& n) { n.command = true; }), Refuse},
        {"middle button: nothing", with(click("https://x.test/", true), [](auto& n) { n.button = 2; }), Refuse},
        {"Control sends any link out", with(click("https://x.test/", false), [](auto& n) { n.control = true; }), Out},
        {"Shift too, even with Option", with(click("https://x.test/", true), [](auto& n) { n.shift = n.option = true; }), Out},
        {"a same-window link never leaves the page", click("http://x.test/", false), Out},
        {"other schemes never go out", click("file:///etc/passwd", true), Refuse},
        {"javascript: links", click("javascript:alert(1)", false), Refuse},
        {"a page link in a new window", click("tarnwick://app/index.html", true), Refuse},
        {"script navigation elsewhere", with(Navigation{}, [](auto& n) { n.url = "https://x.test/"; }), Refuse},
        {"a dropped file", with(Navigation{}, [](auto& n) { n.url = "file:///home/p/a.png"; }), Refuse},
        {"data: documents", with(Navigation{}, [](auto& n) { n.url = "data:text/html,<p>x"; }), Refuse},
        {"the page's empty frames", with(Navigation{}, [](auto& n) { n.url = "about:blank"; }), Load},
        {"scheme case is ignored", click("HTTPS://x.test/", true), Out},
    };
    // The row's description is printed on a mismatch, since the loop gives every row the same
    // source line.
    for (const auto& c : cases) EXPECT_EQ(decide_navigation(c.nav), c.want) << c.what;
}

}  // namespace
}  // namespace tw
