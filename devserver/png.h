// Small generated pictures (sprites, media, render frames) so that the page shows something
// at every picture address of the development server.
#pragma once

#include <cstdint>
#include <string>

namespace devserver {

// A PNG of w×h pixels: a framed tile in a colour taken from `seed`, with a diagonal mark
// whose position follows `frame` (so that render frames visibly move).
std::string placeholder_png(const std::string& seed, int w, int h, int frame = 0);

// A size×size item-like picture for a sprite id: a shaded orb, gem or bar in a colour taken
// from `seed`, with a dark outline on a transparent ground.
std::string sprite_png(const std::string& seed, int size);

}  // namespace devserver
