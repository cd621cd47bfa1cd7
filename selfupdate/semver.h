// Semantic Versioning 2.0.0: strict parsing and precedence (build metadata ignored).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct SemVer {
    // Numeric parts as digit strings without leading zeros, so any length compares right.
    std::string major, minor, patch;
    std::vector<std::string> prerelease;
    std::string build;
};

std::optional<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as a has lower, equal or higher precedence than b.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace tw
