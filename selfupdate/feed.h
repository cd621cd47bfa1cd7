// The update feed: a JSON document naming the newest launcher and where its archive lies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "selfupdate/selfupdate.h"

namespace tw {

// Reads a feed and compares its version with `current`. Gives the update when the feed's
// version is greater, nullopt when it is not, or the sentence saying what is wrong with it.
// The download comes from platforms[target] when the feed has that entry, else from the
// document's own url and signature.
Result<std::optional<AvailableUpdate>> read_feed(std::string_view body, const std::string& current,
                                                 const std::string& target);

// An RFC 3339 date and time ("2026-12-14T09:05:00Z") as the page shows it
// ("2026-12-14 9:05:00.0 +00:00:00"); nullopt when it is not one.
std::optional<std::string> format_feed_date(std::string_view rfc3339);

}  // namespace tw
