/*
 * Takes one named file out of a ZIP held in memory and returns its bytes, or a sentence saying
 * which step failed. The buffer is opened as a libzip source, the archive is opened on that
 * source, and the entry is located, measured and read in chunks. Each step needs the one before
 * it, and every exit releases what has been opened so far.
 */
#include "selfupdate/archive.h"

#include <zip.h>

namespace tw {

namespace {

std::string zip_text(zip_error_t* e) { return zip_error_strerror(e); }

}  // namespace

Result<std::string> extract_from_zip(std::string_view data, const std::string& name) {
    zip_error_t err;
    zip_error_init(&err);
    // The 0 tells libzip not to free the buffer. It is not copied either, so data must stay valid
    // until the archive is closed.
    zip_source_t* src = zip_source_buffer_create(data.data(), data.size(), 0, &err);
    if (!src) {
        std::string t = zip_text(&err);
        zip_error_fini(&err);
        return fail("The launcher update archive could not be opened: " + t + ".");
    }
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za) {
        // libzip takes over the source only when the open succeeds, so after a failure it must be
        // freed here.
        zip_source_free(src);
        std::string t = zip_text(&err);
        zip_error_fini(&err);
        return fail("The launcher update is not a readable ZIP archive: " + t + ".");
    }
    zip_error_fini(&err);

    // The message passed in is built before the archive is discarded, so zip_strerror can still
    // read from it.
    auto done = [za](Result<std::string> r) {
        zip_discard(za);
        return r;
    };
    zip_int64_t index = zip_name_locate(za, name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) return done(fail("The launcher update archive holds no " + name + "."));
    zip_stat_t st;
    zip_stat_init(&st);
    // The size is required because the final check compares it with the bytes read.
    if (zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return done(fail("The launcher update archive's " + name + " cannot be read: " + zip_strerror(za) + "."));
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0);
    if (!f) return done(fail("The launcher update archive's " + name + " cannot be read: " + zip_strerror(za) + "."));

    std::string out;
    out.reserve(static_cast<size_t>(st.size));
    char buf[64 * 1024];
    while (true) {
        zip_int64_t n = zip_fread(f, buf, sizeof buf);
        if (n < 0) {
            // The text is copied first because zip_fclose frees the handle that owns it.
            std::string t = zip_file_strerror(f);
            zip_fclose(f);
            return done(fail("The launcher update archive's " + name + " is damaged: " + t + "."));
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    zip_fclose(f);
    if (out.size() != st.size) return done(fail("The launcher update archive's " + name + " is damaged: it is cut short."));
    return done(std::move(out));
}

}  // namespace tw
