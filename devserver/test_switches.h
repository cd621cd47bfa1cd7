// Switches that tests flip at run time: endpoints that answer 404 {"error":"missing"} and
// faults injected into answers (a cut connection, a slow body, a fixed status).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace devserver {

// A path entry matches the request path (without the /api prefix) exactly, or by prefix when
// it ends in "*".
bool path_matches(const std::string& entry, const std::string& path);

struct Fault {
    enum Kind { Cut, Slow, Status };
    std::string path;
    Kind kind = Status;
    int status = 503;
    uint64_t after_bytes = 0;   // Cut: bytes sent before the connection drops
    uint64_t chunk = 4096;      // Slow: bytes per pause
    int delay_ms = 200;         // Slow: pause between chunks
    int times = -1;             // answers it applies to; -1 for every answer

    static tw::Result<Fault> from_json(const nlohmann::json& j);
    nlohmann::json to_json() const;
};

class TestSwitches {
public:
    void set_missing(const std::string& entry, bool missing);
    void clear_missing();
    bool is_missing(const std::string& path) const;
    std::vector<std::string> missing_list() const;

    void add_fault(Fault f);
    void clear_faults();
    // The first fault for the path (of kind Status only, when asked so), used up by one when
    // it counts answers.
    std::optional<Fault> take_fault(const std::string& path, bool status_only = false);
    nlohmann::json faults_json() const;

private:
    mutable std::mutex mu_;  // guards both members; held only to copy or change them
    std::set<std::string> missing_;
    std::vector<Fault> faults_;
};

}  // namespace devserver
