// Our properties reader and writer against the Java platform's own reader, on many generated
// inputs: escapes, continuations, comments, separators, non-ASCII text and CRLF line ends.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "core/props.h"
#include "core/text.h"

#ifndef TW_JAVA_DUMP
#error "TW_JAVA_DUMP must name PropsDump.java"
#endif

namespace tw {
namespace {

namespace fs = std::filesystem;

std::string unhex(const std::string& h) {
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// Runs the Java reader once over all files; nullopt per file where Java refused the input.
std::vector<std::optional<PropertiesMap>> java_read(const std::vector<std::string>& files) {
    std::string cmd = "java " TW_JAVA_DUMP;
    for (const auto& f : files) cmd += " '" + f + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    std::string out;
    std::array<char, 65536> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    if (pclose(p) != 0) return {};
    std::vector<std::optional<PropertiesMap>> maps;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("FILE ", 0) == 0) {
            maps.emplace_back(PropertiesMap{});
        } else if (line == "ERROR") {
            maps.back().reset();
        } else {
            auto sp = line.find(' ');
            (*maps.back())[unhex(line.substr(0, sp))] = unhex(line.substr(sp + 1));
        }
    }
    return maps;
}

class JavaReader : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("java -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Java runtime";
        dir = fs::temp_directory_path() / ("tw-props-java-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string put(size_t i, const std::string& text) {
        auto path = (dir / (std::to_string(i) + ".properties")).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    fs::path dir;
};

// Pieces the generator strings together. Left out are the inputs where our rules knowingly
// differ from Java's: form feeds, lone carriage returns, malformed or surrogate "\u" escapes,
// and white space beyond space and tab at a line's start.
const std::vector<std::string> kPieces = {
    "a", "b", "key", "K", "1", "=", ":", " ", "  ", "\t", "\\", "\\\\", "#", "!", "\n", "\r\n",
    "\\\n", "\\\r\n", "\\=", "\\:", "\\ ", "\\t", "\\n", "\\r", "\\f", "\\#", "\\u0041", "\\u00e9", "\\u20AC",
    "\\u0000", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE3\x81\x82", "x=y", "k v", "\n#c\n", "\n!c\n",
};

// A logical line that begins with a lone continuation backslash: our rules keep the next line
// whole ("#" is ordinary, an empty line stores the empty key), where Java starts the logical line
// afresh. Such inputs are left out of the comparison; the unit tests pin our behaviour.
bool continues_empty_line(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t b = line.find_first_not_of(" \t");
        if (b != std::string::npos && line.substr(b) == "\\") return true;
    }
    return false;
}

TEST_F(JavaReader, AgreesOnGeneratedInputs) {
    std::mt19937 rng(20261214);
    std::vector<std::string> texts, files;
    for (size_t i = 0; i < 1500; ++i) {
        std::string t;
        size_t len = 1 + rng() % 24;
        for (size_t k = 0; k < len; ++k) t += kPieces[rng() % kPieces.size()];
        texts.push_back(t);
        files.push_back(put(i, t));
    }
    auto java = java_read(files);
    ASSERT_EQ(java.size(), texts.size());
    size_t compared = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!java[i] || continues_empty_line(texts[i])) continue;
        ++compared;
        EXPECT_EQ(parse_properties(texts[i]), *java[i]) << "input: " << ::testing::PrintToString(texts[i]);
    }
    EXPECT_GT(compared, texts.size() * 3 / 4);
}

TEST_F(JavaReader, ReadsBackWhatWeWrite) {
    std::mt19937 rng(7);
    const std::vector<char32_t> alphabet = {U'a', U'Z', U'0', U' ', U'\t', U'\n', U'\r', U'\f', U'\\', U'=', U':',
                                            U'#', U'!', 0x00, 0x01, 0x1F, 0x7F, 0xE9, 0x20AC, 0x3000, 0xFEFF,
                                            0x1F600, 0x10FFFF, U'u'};
    std::vector<PropertiesMap> maps;
    std::vector<std::string> files;
    for (size_t i = 0; i < 300; ++i) {
        PropertiesMap m;
        for (size_t e = rng() % 5; e > 0; --e) {
            auto word = [&] {
                std::u32string w;
                for (size_t k = rng() % 8; k > 0; --k) w.push_back(alphabet[rng() % alphabet.size()]);
                return utf8_encode(w);
            };
            m[word()] = word();
        }
        maps.push_back(m);
        files.push_back(put(i, format_properties("Tarn-Wick launcher - installed client version", m)));
    }
    auto java = java_read(files);
    ASSERT_EQ(java.size(), maps.size());
    for (size_t i = 0; i < maps.size(); ++i) {
        ASSERT_TRUE(java[i]) << "Java refused file " << i;
        EXPECT_EQ(*java[i], maps[i]) << "file " << i;
        EXPECT_EQ(parse_properties(*read_file(files[i])), maps[i]) << "file " << i;
    }
}

}  // namespace
}  // namespace tw
