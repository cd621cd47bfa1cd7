/*
 * Turns the bytes of an answer into UTF-8 by taking the charset label from the Content-Type and
 * converting with iconv. Missing, UTF-8 and unknown labels skip the conversion, and each path ends
 * in utf8_sanitize, so a bad header or damaged body still yields text.
 */
#include "core/charset.h"

#include <cerrno>
#include <iconv.h>

#include "core/text.h"

namespace tw {

namespace {

std::string lower_trim(std::string_view s) { return ascii_lower(trim_ascii(s, " \t")); }

bool is_utf8_label(const std::string& label) { return label == "utf-8" || label == "utf8" || label == "unicode-1-1-utf-8"; }

}  // namespace

std::optional<std::string> content_type_charset(std::string_view ct) {
    size_t pos = ct.find(';');
    while (pos != std::string_view::npos) {
        std::string_view rest = ct.substr(pos + 1);
        size_t next = rest.find(';');
        std::string_view param = rest.substr(0, next);
        size_t eq = param.find('=');
        if (eq != std::string_view::npos && lower_trim(param.substr(0, eq)) == "charset") {
            std::string value = lower_trim(param.substr(eq + 1));
            // The size check keeps a lone quote from counting as both ends. A value left empty is
            // passed over, and the search goes on to later parameters.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            if (!value.empty()) return value;
        }
        // next counts from pos + 1: in "a;b;c", pos 1 and next 1 lead to the semicolon at 3.
        pos = next == std::string_view::npos ? next : pos + 1 + next;
    }
    return std::nullopt;
}

std::string decode_body(std::string_view bytes, const std::optional<std::string>& contentType) {
    std::optional<std::string> label = contentType ? content_type_charset(*contentType) : std::nullopt;
    if (!label || is_utf8_label(*label)) return utf8_sanitize(bytes);
    iconv_t cd = iconv_open("UTF-8", label->c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8_sanitize(bytes);

    std::string out;
    char buf[4096];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        // iconv moves in and inLeft past what it converted even when it fails, so the output is
        // appended before rc is examined. E2BIG only means buf is full; the next round reuses it.
        size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // An undecodable byte, or a sequence cut off at the end: one replacement, then go on.
        out += "\xEF\xBF\xBD";
        if (errno == EINVAL) break;
        // Skipping one byte guarantees progress; otherwise iconv would stop at the same byte
        // forever.
        ++in;
        --inLeft;
    }
    char* o = buf;
    size_t oLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &o, &oLeft);  // flush a stateful encoding's final shift
    out.append(buf, static_cast<size_t>(o - buf));
    iconv_close(cd);
    // iconv gives valid UTF-8, but keep the promise even for an odd converter.
    return utf8_sanitize(out);
}

}  // namespace tw
