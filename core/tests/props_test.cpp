/*
 * Pins how parse_properties reads keys and values, how format_properties writes them, and that the
 * two agree. Reading is a table of inputs and expected maps; writing is compared byte for byte,
 * because escapes and key order are part of the stored form. The last test feeds megabytes of
 * blank lines to hold the parser to linear time.
 */
#include <gtest/gtest.h>

#include "core/props.h"

namespace tw {
namespace {

struct ReadCase {
    const char* name;
    std::string text;
    PropertiesMap want;
};

TEST(Properties, ReadsTheDocumentedCases) {
    const std::vector<ReadCase> cases = {
        {"spaces around equals", "key = value\n", {{"key", "value"}}},
        {"colon", "key:value\n", {{"key", "value"}}},
        {"equals", "key=value", {{"key", "value"}}},
        {"space separator", "key value\n", {{"key", "value"}}},
        {"empty value", "key=\n", {{"key", ""}}},
        {"key only", "key\n", {{"key", ""}}},
        {"escaped separator in key", "a\\=b=c\n", {{"a=b", "c"}}},
        {"continuation", "k=one \\\n   two\n", {{"k", "one two"}}},
        {"even backslashes", "k=end\\\\\n", {{"k", "end\\"}}},
        {"comments", "#x=1\n   !y=2\n\t# z\nk=#x\n", {{"k", "#x"}}},
        {"unicode escape upper", "k=caf\\u00E9\n", {{"k", "caf\xC3\xA9"}}},
        {"unicode escape lower", "k=caf\\u00e9\n", {{"k", "caf\xC3\xA9"}}},
        {"malformed unicode escape", "k=\\uZZZZx\n", {{"k", "x"}}},
        {"short unicode escape at end", "k=a\\u4", {{"k", "a\x04"}}},
        {"plus in unicode escape", "k=\\u+041", {{"k", "A"}}},
        {"surrogate escape dropped", "k=a\\uD800b", {{"k", "ab"}}},
        {"last wins", "k=1\nk=2\n", {{"k", "2"}}},
        {"crlf", "a=1\r\nb=2\n", {{"a", "1"}, {"b", "2"}}},
        {"lone cr is ordinary", "a=1\rb=2\n", {{"a", "1\rb=2"}}},
        {"trailing space kept", "k=v  \n", {{"k", "v  "}}},
        {"escaped leading space", "k=\\ v\n", {{"k", " v"}}},
        {"form feed does not end a key", "a\fb=c\n", {{"a\fb", "c"}}},
        {"unicode space stripped at line start", "\xE3\x80\x80k=v\n", {{"k", "v"}}},
        {"escapes", "k=\\t\\n\\r\\f\\q\\\\\n", {{"k", "\t\n\r\fq\\"}}},
        {"backslash at very end", "k=v\\\\\\", {{"k", "v\\"}}},
        {"continuation with comment char", "k=a\\\n#b\n", {{"k", "a#b"}}},
        {"empty line ends continuation", "k=a\\\n\nb=c\n", {{"k", "a"}, {"b", "c"}}},
        {"dangling continuation", "k=a\\", {{"k", "a"}}},
        {"lone backslash keeps the next line whole", "\\\n!c\n", {{"!c", ""}}},
        {"lone backslash then empty line", "\\\n\n#c\n", {{"", ""}}},
        {"whitespace then colon", "k \t :v\n", {{"k", "v"}}},
        {"key ending in backslash at end of line", "ab\\\\ =x", {{"ab\\", "x"}}},
        {"utf8 passes through", "\xC3\xA9=\xE2\x82\xAC\n", {{"\xC3\xA9", "\xE2\x82\xAC"}}},
        {"invalid utf8 gives nothing", "k=\xFF\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_properties(c.text), c.want) << c.name;
}

TEST(Properties, WritesTheDocumentedForm) {
    // Entries come out in key order, a before b, though b is listed first.
    EXPECT_EQ(format_properties("Tarn-Wick launcher session - delete this file to sign out.",
                                {{"b", "2"}, {"a", "x=y"}}),
              "#Tarn-Wick launcher session - delete this file to sign out.\na=x\\=y\nb=2\n");
    // A space is escaped at the start of a value but not inside it. In a key, as the next check
    // shows, an inner space is escaped too, since it would end the key when read.
    EXPECT_EQ(format_properties("h", {{"k", " a b"}}), "#h\nk=\\ a b\n");
    EXPECT_EQ(format_properties("h", {{"a key", "v"}}), "#h\na\\ key=v\n");
    EXPECT_EQ(format_properties("h", {{"k", "t\tn\nr\r!#:=\\\f\x7f\xC3\xA9"}}),
              "#h\nk=t\\tn\\nr\\r\\!\\#\\:\\=\\\\\\u000C\\u007F\\u00E9\n");
}

TEST(Properties, WhatIsWrittenReadsBack) {
    PropertiesMap m = {{" lead", " v"},     {"a=b:c", "#!x"},        {"tab\t", "line\nbreak\r"},
                       {"\xC3\xA9", "\xE2\x82\xAC"}, {"emoji", "\xF0\x9F\x98\x80 x"}, {"back\\slash", "\\"},
                       {"", "empty key"}, {"ctl", std::string("\x01\x1f", 2)}};
    EXPECT_EQ(parse_properties(format_properties("h", m)), m);
}

// Regression: the white-space skip at a line's start ran on through every following blank line,
// so a run of blank lines cost time in the square of its length (minutes for this input, which
// the suite's time-out then ends). The manifest comes from the network.
TEST(Properties, LongRunsOfBlankLinesParseInOnePass) {
    std::string text = "version=1.0\n";
    for (const char* blank : {"\n", " \n", "\t \r\n"}) {
        std::string run;
        while (run.size() < (1u << 20)) run += blank;
        // The text grows with each append, so the three keys differ; the first is k12, as the
        // version line is 12 bytes long. With version that makes the four entries expected below.
        text += run + "k" + std::to_string(text.size()) + "=v\n";
    }
    PropertiesMap map = parse_properties(text);
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map["version"], "1.0");
}

}  // namespace
}  // namespace tw
