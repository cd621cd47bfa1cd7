#include "core/router.h"

#include <exception>
#include <memory>

#include "core/app.h"

namespace tw {

namespace {

const char* type_name(ArgType t) {
    switch (t) {
        case ArgType::String: return "a string";
        case ArgType::Object: return "an object";
        case ArgType::Array: return "an array";
        case ArgType::Boolean: return "a boolean";
        case ArgType::Any: return "a JSON value";
        case ArgType::StringOrNull: return "a string or null";
        case ArgType::IntegerOrNull: return "an integer or null";
    }
    return "";
}

bool nullable(ArgType t) { return t == ArgType::StringOrNull || t == ArgType::IntegerOrNull || t == ArgType::Any; }

bool matches(ArgType t, const Json& v) {
    switch (t) {
        case ArgType::String: return v.is_string();
        case ArgType::Object: return v.is_object();
        case ArgType::Array: return v.is_array();
        case ArgType::Boolean: return v.is_boolean();
        case ArgType::Any: return true;
        case ArgType::StringOrNull: return v.is_string() || v.is_null();
        case ArgType::IntegerOrNull: return v.is_number_integer() || v.is_null();
    }
    return false;
}

std::optional<std::string> check_args(const CommandSpec& spec, const Json& args) {
    if (!args.is_object()) return "Command " + spec.name + ": the arguments must be a JSON object.";
    for (const auto& a : spec.args) {
        auto it = args.find(a.name);
        if (it == args.end()) {
            if (nullable(a.type)) continue;  // an absent optional argument is null
            return argument_error(spec.name, a.name, "it is missing");
        }
        if (!matches(a.type, *it)) return argument_error(spec.name, a.name, std::string("it must be ") + type_name(a.type));
    }
    return std::nullopt;
}

Result<Json> run_guarded(const CommandSpec& spec, App& app, const Json& args) {
    // Normalise absent optional arguments to null so handlers read every named argument.
    Json full = args;
    for (const auto& a : spec.args)
        if (!full.contains(a.name)) full[a.name] = nullptr;
    try {
        return spec.handler(app, full);
    } catch (const std::exception& e) {
        return fail("Command " + spec.name + " failed: " + e.what());
    }
}

}  // namespace

std::string argument_error(const std::string& command, const std::string& arg, const std::string& why) {
    return "Command " + command + ": invalid argument \"" + arg + "\": " + why + ".";
}

std::string unknown_command_error(const std::string& command) { return "Unknown command: " + command + "."; }

CommandRouter::CommandRouter() {
    using A = ArgType;
    const std::vector<CommandSpec> specs = {
        {"app_info", {}, Runs::Dispatcher, {}},
        {"settings_get", {}, Runs::Dispatcher, {}},
        {"settings_set", {{"settings", A::Object}}, Runs::Dispatcher, {}},
        {"open_url", {{"url", A::String}}, Runs::Dispatcher, {}},
        {"api_request", {{"method", A::String}, {"path", A::String}, {"body", A::StringOrNull}}, Runs::Task, {}},
        {"session_get", {}, Runs::Dispatcher, {}},
        {"session_last_profile", {{"name", A::String}}, Runs::Dispatcher, {}},
        {"sign_out", {}, Runs::Task, {}},
        {"account_auth", {{"path", A::String}, {"body", A::Any}}, Runs::Task, {}},
        {"discord_sign_in", {}, Runs::Task, {}},
        {"client_state", {}, Runs::Task, {}},
        {"client_update", {}, Runs::Task, {}},
        {"play", {{"req", A::Object}}, Runs::Task, {}},
        {"renders_want", {{"items", A::Array}, {"publish", A::Boolean}}, Runs::Task, {}},
        {"render_set", {{"kind", A::String}, {"name", A::StringOrNull}, {"objId", A::IntegerOrNull}}, Runs::Task, {}},
        {"launcher_update_check", {}, Runs::Task, {}},
        {"launcher_update_install", {}, Runs::Task, {}},
    };
    for (auto spec : specs) {
        spec.handler = [](App&, const Json&) -> Result<Json> { return fail("Not available yet."); };
        table_.emplace(spec.name, std::move(spec));
    }
}

Status CommandRouter::handle(const std::string& name, Handler handler) {
    auto it = table_.find(name);
    if (it == table_.end()) return fail("no command named " + name);
    if (installed_[name]) return fail("command " + name + " has a handler already");
    installed_[name] = true;
    it->second.handler = std::move(handler);
    return {};
}

const CommandSpec* CommandRouter::find(const std::string& name) const {
    auto it = table_.find(name);
    return it == table_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandRouter::names() const {
    std::vector<std::string> out;
    for (const auto& [name, spec] : table_) out.push_back(name);
    return out;
}

void CommandRouter::call(App& app, const std::string& name, const Json& args, Reply reply) const {
    const CommandSpec* spec = find(name);
    if (!spec) return reply(fail(unknown_command_error(name)));
    if (auto err = check_args(*spec, args)) return reply(fail(*err));
    if (spec->runs == Runs::Dispatcher) return reply(run_guarded(*spec, app, args));
    app.tasks.post([spec, &app, args, reply = std::move(reply)] { reply(run_guarded(*spec, app, args)); });
}

}  // namespace tw
