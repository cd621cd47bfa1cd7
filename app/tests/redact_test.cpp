// What the support report hides in a line of the client's log: the whole value of a secret
// option, however the option is written and quoted.
#include <gtest/gtest.h>

#include "app/report.h"

namespace tw {
namespace {

TEST(RedactLogLine, HidesTheWholeValueOfEverySecretOption) {
    struct Case {
        std::string line, want;
    } cases[] = {
        // The launcher puts the password into JAVA_TOOL_OPTIONS as it is; the JVM echoes it.
        {"Picked up JAVA_TOOL_OPTIONS: -Djavax.net.ssl.trustStore=\"/etc/tw/trust.jks\" "
         "-Djavax.net.ssl.trustStorePassword=s3cret;pa ss&word",
         "Picked up JAVA_TOOL_OPTIONS: -Djavax.net.ssl.trustStore=\"/etc/tw/trust.jks\" "
         "-Djavax.net.ssl.trustStorePassword=[hidden]"},
        {"env: JAVA_TOOL_OPTIONS=-Dold.opt=1 -Djavax.net.ssl.trustStorePassword=s3cret,pa ss&word -Dkeep=1",
         "env: JAVA_TOOL_OPTIONS=-Dold.opt=1 -Djavax.net.ssl.trustStorePassword=[hidden] -Dkeep=1"},
        // Quoted values, as a player writes them into _JAVA_OPTIONS or on the command line.
        {"Picked up _JAVA_OPTIONS: -Djavax.net.ssl.trustStorePassword=\"s3cret;pa ss&word\" -Xmx1g",
         "Picked up _JAVA_OPTIONS: -Djavax.net.ssl.trustStorePassword=[hidden] -Xmx1g"},
        {"argv: -Djavax.net.ssl.keyStorePassword='s3cret pa\"ss' -jar client.jar",
         "argv: -Djavax.net.ssl.keyStorePassword=[hidden] -jar client.jar"},
        {"-Djavax.net.ssl.trustStorePassword=s3\"cret pa\"ss'wo rd' -Dother=1",  // the JVM joins these into one
         "-Djavax.net.ssl.trustStorePassword=[hidden] -Dother=1"},
        {"-Dtarnwick.truststorepassword=\"s3cret pa ss", "-Dtarnwick.truststorepassword=[hidden]"},  // never closed
        // The whole option in quotes, as a shell or a client shows its arguments.
        {"+ java '-Djavax.net.ssl.trustStorePassword=s3cret;pa ss&word' -jar client.jar",
         "+ java '-Djavax.net.ssl.trustStorePassword=[hidden]' -jar client.jar"},
        {"args: [\"-Djavax.net.ssl.trustStorePassword=s3 \\\"cret\\\" pass\", \"-Xss2m\"]",
         "args: [\"-Djavax.net.ssl.trustStorePassword=[hidden]\", \"-Xss2m\"]"},
        // Variables, JSON and free text.
        {"env: HL_SESSION_ID=tok-1234 TARNWICK_LAUNCHER_SECRET=sec 5678 HL_CHARACTER_ID=42",
         "env: HL_SESSION_ID=[hidden] TARNWICK_LAUNCHER_SECRET=[hidden] HL_CHARACTER_ID=42"},
        {"answer: {\"token\": \"tok \\\"x\\\" y\", \"account_id\": 42}", "answer: {\"token\": [hidden] \"account_id\": 42}"},
        {"password:\ts3cret pa ss\t-Dnext=1", "password:\t[hidden]\t-Dnext=1"},
        {"GET /auth/refresh Authorization: Bearer tok-BEARER-2f2f", "GET /auth/refresh Authorization: Bearer [hidden]"},
        // Nothing secret, or nothing to hide: unchanged.
        {"args: -Xmx2048m -Dtarnwick.displayname=Ada HL_CHARACTER_ID=42 tokens: 3",
         "args: -Xmx2048m -Dtarnwick.displayname=Ada HL_CHARACTER_ID=42 tokens: 3"},
        {"env: HL_ACCESS_TOKEN= HL_CHARACTER_ID=42", "env: HL_ACCESS_TOKEN= HL_CHARACTER_ID=42"},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_log_line(c.line, {}), c.want) << c.line;
    // A value known to be secret, wherever it occurs.
    EXPECT_EQ(redact_log_line("restored from s3cret;pa ss&word today", {"s3cret;pa ss&word"}), "restored from [hidden] today");
}

TEST(RedactLogLine, HidesAValueWholeOnALineThatIsCut) {
    std::string value = std::string(5000, 'x') + " y";
    std::string got = redact_log_line("-Djavax.net.ssl.trustStorePassword=" + value, {});
    EXPECT_EQ(got, "-Djavax.net.ssl.trustStorePassword=[hidden]");
    got = redact_log_line("-Djavax.net.ssl.trustStorePassword=s3cret pa ss -Dnext=" + std::string(5000, 'z'), {});
    EXPECT_EQ(got.find("pa ss"), std::string::npos) << got.substr(0, 100);
    EXPECT_NE(got.find(" more characters)"), std::string::npos);
}

}  // namespace
}  // namespace tw
