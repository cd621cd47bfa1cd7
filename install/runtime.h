// The Java runtime: where managed runtimes live, the ordered search for a java to run, and the
// unpacking of a runtime archive.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/config.h"
#include "core/result.h"

namespace tw {

// home/runtime/<safe-version>; nothing for an empty version.
std::optional<std::string> runtime_folder(const std::string& home, const std::string& version);

// folder/bin/java, else folder/Contents/Home/bin/java, when it is a regular file.
std::optional<std::string> find_java_in(const std::string& folder);

// The java of the managed runtime of that version, when it is there.
std::optional<std::string> runtime_java(const std::string& home, const std::string& version);

struct JavaRuntime {
    std::string java;   // the executable
    std::string label;  // what the page shows
};

// The ordered search for the java the launcher uses. The surroundings it reads are members so
// tests can point them at their own folders.
class RuntimeLocator {
public:
    explicit RuntimeLocator(const LauncherConfig& config);

    std::optional<JavaRuntime> locate(const std::optional<std::string>& preferredVersion) const;

    std::string home;
    std::optional<std::string> configuredJava;
    std::function<std::optional<std::string>(const std::string&)> getenv;
    // The user's home folder: HOME when set and non-empty, else the user database.
    std::function<std::optional<std::string>()> userHome;
    std::string systemBundleRuntime = "/Applications/Tarn-Wick.app/Contents/runtime";
    std::string userBundleRuntime = "Applications/Tarn-Wick.app/Contents/runtime";  // under userHome
    std::string javaHomeTool = "/usr/libexec/java_home";
};

// Unpacks a runtime ZIP archive into runtime_folder(home, version) through a scratch folder and
// returns that folder. Deletes the archive when done.
[[nodiscard]] Result<std::string> extract_runtime(const std::string& home, const std::string& archive,
                                                  const std::string& version);

}  // namespace tw
