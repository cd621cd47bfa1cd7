/*
 * Draws small pictures from a seed string and packs them as PNG files in memory. Both public
 * functions hash the seed, take colours (and for sprites the shape) from the hash bytes, and fill
 * a buffer of RGBA rows. encode_png() then compresses that buffer and wraps it in chunks. There is
 * no randomness or shared state, so equal arguments give the same pixels.
 */
#include "devserver/png.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "devserver/crypto.h"

namespace devserver {

namespace {

// Most significant byte first, as PNG requires: 320 becomes 00 00 01 40.
void put32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xff);
}

// The length counts the data alone, while the checksum covers type and data, which is why the two
// are joined first. `type` must have at least four characters.
void chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// RGBA rows (each led by its filter byte) as a PNG file.
std::string encode_png(const std::string& raw, int w, int h) {
    // compressBound gives the worst-case size, so the buffer is large enough even for rows that do
    // not shrink; compress then sets len to the real size for the resize.
    uLongf len = compressBound(uLong(raw.size()));
    std::string z(len, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
    z.resize(len);

    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put32(ihdr, uint32_t(w));
    put32(ihdr, uint32_t(h));
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    return out;
}

}  // namespace

std::string placeholder_png(const std::string& seed, int w, int h, int frame) {
    std::string hash = sha256_raw(seed);
    // Halving and adding 64 keeps each channel between 64 and 191, so the tile stands apart from
    // the black frame and the yellow mark. The cast comes first because char may be signed.
    uint8_t r = uint8_t(hash[0]) / 2 + 64, g = uint8_t(hash[1]) / 2 + 64, b = uint8_t(hash[2]) / 2 + 64;
    std::string raw;
    raw.reserve(size_t((w * 4 + 1) * h));
    for (int y = 0; y < h; ++y) {
        raw += '\0';  // filter: none
        for (int x = 0; x < w; ++x) {
            bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            // Stripes repeat every w/2 pixels, at least 8, which also avoids a division by zero
            // for tiny widths. At width 96 the period is 48, and each frame shifts the stripes by
            // 4 pixels, so the movement repeats after 12 frames.
            bool mark = ((x + y + frame * 4) % std::max(8, w / 2)) < 2;
            uint8_t px[4] = {r, g, b, 255};
            if (border) px[0] = px[1] = px[2] = 0;
            else if (mark) px[0] = 255, px[1] = 255, px[2] = 0;
            raw.append(reinterpret_cast<char*>(px), 4);
        }
    }
    return encode_png(raw, w, h);
}

std::string sprite_png(const std::string& seed, int size) {
    std::string hash = sha256_raw(seed);
    const int shape = uint8_t(hash[3]) % 3;  // orb, gem, bar
    // For size 32 the centre is 15.5, between two pixels, and the reach is 11.52, which leaves
    // room for the outline.
    const double c = (size - 1) / 2.0, reach = size * 0.36;
    auto inside = [&](int x, int y) {
        double dx = x - c, dy = y - c;
        switch (shape) {
            case 0: return dx * dx + dy * dy <= reach * reach;
            case 1: return std::abs(dx) + std::abs(dy) * 0.8 <= reach;
            default: return std::abs(dx) <= reach && std::abs(dy) <= reach * 0.55;
        }
    };
    const uint8_t base[3] = {uint8_t(uint8_t(hash[0]) / 2 + 80), uint8_t(uint8_t(hash[1]) / 2 + 80),
                             uint8_t(uint8_t(hash[2]) / 2 + 80)};
    std::string raw;
    raw.reserve(size_t((size * 4 + 1) * size));
    for (int y = 0; y < size; ++y) {
        raw += '\0';
        for (int x = 0; x < size; ++x) {
            uint8_t px[4] = {0, 0, 0, 0};
            if (inside(x, y)) {
                // Light from the upper left, in three bands, as item pictures are shaded.
                double light = ((c - x) + (c - y)) / (2 * reach);
                // Light is 0 at the centre and grows towards the upper left. At size 32, pixel (8,
                // 8) has 15 / 23.04 = 0.65 and gets the bright band.
                double k = light > 0.45 ? 1.35 : light < -0.35 ? 0.6 : 1.0;
                // The base goes up to 207, and 207 * 1.35 is about 279, so the cap prevents a
                // wrap-around in the byte.
                for (int i = 0; i < 3; ++i) px[i] = uint8_t(std::min(255.0, base[i] * k));
                px[3] = 255;
            } else if (inside(x - 1, y) || inside(x + 1, y) || inside(x, y - 1) || inside(x, y + 1)) {
                px[3] = 255;  // the dark outline around the shape
            }
            raw.append(reinterpret_cast<char*>(px), 4);
        }
    }
    return encode_png(raw, size, size);
}

}  // namespace devserver
