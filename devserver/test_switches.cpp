/*
 * Decides whether a request path should be treated as missing or given a fault, from entries that
 * can change while requests are running. Faults arrive as JSON, are checked before they are
 * stored, and are handed out in the order they were added. Missing entries and faults share one
 * path matching rule and one mutex, but are set and cleared separately. Callers receive copies, so
 * they can act on a fault or list after the lock is released.
 */
#include "devserver/test_switches.h"

namespace devserver {

bool path_matches(const std::string& entry, const std::string& path) {
    if (!entry.empty() && entry.back() == '*') return path.compare(0, entry.size() - 1, entry, 0, entry.size() - 1) == 0;
    return entry == path;
}

tw::Result<Fault> Fault::from_json(const nlohmann::json& j) {
    Fault f;
    if (!j.is_object()) return tw::fail("A fault is a JSON object.");
    if (!j.contains("path") || !j["path"].is_string() || j["path"].get<std::string>().empty())
        return tw::fail("A fault needs a \"path\".");
    f.path = j["path"];
    const std::string kinds = "A fault's \"kind\" is \"cut\", \"slow\" or \"status\".";
    if (j.contains("kind") && !j["kind"].is_string()) return tw::fail(kinds);
    std::string kind = j.value("kind", std::string("status"));
    if (kind == "cut") f.kind = Cut;
    else if (kind == "slow") f.kind = Slow;
    else if (kind == "status") f.kind = Status;
    else return tw::fail(kinds);
    // An absent key passes and leaves the field's default. The range is checked before the cast,
    // so narrowing to the field's type cannot change the value.
    auto num = [&](const char* key, auto& out, long long lo, long long hi) -> bool {
        if (!j.contains(key)) return true;
        if (!j[key].is_number_integer()) return false;
        long long v = j[key].get<long long>();
        if (v < lo || v > hi) return false;
        out = static_cast<std::remove_reference_t<decltype(out)>>(v);
        return true;
    };
    if (!num("status", f.status, 100, 599) || !num("after_bytes", f.after_bytes, 0, 1LL << 50) ||
        !num("chunk", f.chunk, 1, 1 << 24) || !num("delay_ms", f.delay_ms, 0, 60000) ||
        !num("times", f.times, -1, 1 << 30))
        return tw::fail("A fault has a number out of range.");
    // The range above lets 0 through. Stored, it would never count down in take_fault and so would
    // act like -1.
    if (f.times == 0) return tw::fail("A fault's \"times\" is -1 (always) or at least 1.");
    return f;
}

nlohmann::json Fault::to_json() const {
    // Indexed by Kind, so the order must follow the enum.
    static const char* names[] = {"cut", "slow", "status"};
    return {{"path", path}, {"kind", names[kind]}, {"status", status}, {"after_bytes", after_bytes},
            {"chunk", chunk}, {"delay_ms", delay_ms}, {"times", times}};
}

void TestSwitches::set_missing(const std::string& entry, bool missing) {
    std::lock_guard lock(mu_);
    if (missing) missing_.insert(entry);
    else missing_.erase(entry);
}

void TestSwitches::clear_missing() {
    std::lock_guard lock(mu_);
    missing_.clear();
}

bool TestSwitches::is_missing(const std::string& path) const {
    std::lock_guard lock(mu_);
    for (const auto& e : missing_)
        if (path_matches(e, path)) return true;
    return false;
}

std::vector<std::string> TestSwitches::missing_list() const {
    std::lock_guard lock(mu_);
    return {missing_.begin(), missing_.end()};
}

void TestSwitches::add_fault(Fault f) {
    std::lock_guard lock(mu_);
    faults_.push_back(std::move(f));
}

void TestSwitches::clear_faults() {
    std::lock_guard lock(mu_);
    faults_.clear();
}

std::optional<Fault> TestSwitches::take_fault(const std::string& path, bool status_only) {
    std::lock_guard lock(mu_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!path_matches(it->path, path) || (status_only && it->kind != Fault::Status)) continue;
        // Copied first, because erase invalidates the iterator. With times 2, the first call
        // leaves 1 and the second removes the fault; the copy still holds the count from before
        // the call.
        Fault f = *it;
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return f;
    }
    return std::nullopt;
}

nlohmann::json TestSwitches::faults_json() const {
    std::lock_guard lock(mu_);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& f : faults_) out.push_back(f.to_json());
    return out;
}

}  // namespace devserver
