#include "devserver/png.h"

#include <zlib.h>

#include <vector>

#include "devserver/crypto.h"

namespace devserver {

namespace {

void put32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xff);
}

void chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace

std::string placeholder_png(const std::string& seed, int w, int h, int frame) {
    std::string hash = sha256_raw(seed);
    uint8_t r = uint8_t(hash[0]) / 2 + 64, g = uint8_t(hash[1]) / 2 + 64, b = uint8_t(hash[2]) / 2 + 64;
    std::string raw;
    raw.reserve(size_t((w * 4 + 1) * h));
    for (int y = 0; y < h; ++y) {
        raw += '\0';  // filter: none
        for (int x = 0; x < w; ++x) {
            bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            bool mark = ((x + y + frame * 4) % std::max(8, w / 2)) < 2;
            uint8_t px[4] = {r, g, b, 255};
            if (border) px[0] = px[1] = px[2] = 0;
            else if (mark) px[0] = 255, px[1] = 255, px[2] = 0;
            raw.append(reinterpret_cast<char*>(px), 4);
        }
    }
    uLongf len = compressBound(uLong(raw.size()));
    std::string z(len, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
    z.resize(len);

    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put32(ihdr, uint32_t(w));
    put32(ihdr, uint32_t(h));
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    return out;
}

}  // namespace devserver
