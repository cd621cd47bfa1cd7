/*
 * Checks which spellings parse as semantic versions and how parsed versions are ordered.
 */
#include <gtest/gtest.h>

#include "selfupdate/semver.h"

namespace tw {
namespace {

// Text that does not parse fails the test and gives 0, so an empty optional is never dereferenced.
int cmp(const char* a, const char* b) {
    auto x = parse_semver(a), y = parse_semver(b);
    EXPECT_TRUE(x && y) << a << " / " << b;
    return x && y ? compare_semver(*x, *y) : 0;
}

TEST(SemVer, PrecedenceFollowsTheStandardsOrder) {
    // Neighbours are compared in both directions. beta.2 before beta.11 needs comparison by value,
    // not by text, and the last major number is 2^64, one more than a 64-bit integer holds.
    const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",
                               "1.0.1", "1.2.0", "1.10.0", "2.0.0", "18446744073709551616.0.0"};
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(cmp(ascending[i], ascending[i + 1]), 0) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(cmp(ascending[i + 1], ascending[i]), 0);
    }
    EXPECT_EQ(cmp("2.0.34+build.7", "2.0.34"), 0) << "build metadata takes no part";
    EXPECT_EQ(cmp("2.0.34-rc.1+a", "2.0.34-rc.1+b"), 0);
    EXPECT_LT(cmp("2.0.35-rc.1", "2.0.35"), 0);
    EXPECT_GT(cmp("2.0.35-rc.1", "2.0.34"), 0);
}

TEST(SemVer, RefusesWhatIsNotASemanticVersion) {
    // "-01" is refused as a numeric identifier with a leading zero, while "+001" below is fine
    // because build metadata has no such rule.
    for (const char* bad : {"", "2", "2.0", "2.0.34.1", "v2.0.34", "02.0.34", "2.00.34", "2.0.-1", "2.0.34-",
                            "2.0.34-01", "2.0.34-rc..1", "2.0.34+", "2.0.34+a..b", "2.0.34-r_c", " 2.0.34",
                            "2.0.34 ", "2.0.x"}) {
        EXPECT_FALSE(parse_semver(bad).has_value()) << '"' << bad << '"';
    }
    for (const char* good : {"0.0.0", "2.0.34-0.3.7", "2.0.34-x-y-z.--", "2.0.34+001", "2.0.34-rc.1+exp.sha.5114f85"})
        EXPECT_TRUE(parse_semver(good).has_value()) << good;
}

}  // namespace
}  // namespace tw
