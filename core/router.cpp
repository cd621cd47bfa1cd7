/*
 * Keeps commands by name and runs them on JSON arguments. A call looks up the name, checks the
 * arguments against the command's spec and then runs the handler, on the calling thread or on the
 * app's task pool; refusals and results both go out through the reply. Pooled calls keep a pointer
 * into the table and a reference to the app, so router and app must outlive them.
 */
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

const char* arg_type_name(ArgType t) {
    switch (t) {
        case ArgType::String: return "string";
        case ArgType::Object: return "object";
        case ArgType::Array: return "array";
        case ArgType::Boolean: return "boolean";
        case ArgType::Any: return "any";
        case ArgType::StringOrNull: return "string or null";
        case ArgType::IntegerOrNull: return "integer or null";
    }
    return "";
}

// Only the "or null" types may be left out. A JSON value of any type must still be given: a
// missing body is no body, never the text "null".
bool nullable(ArgType t) { return t == ArgType::StringOrNull || t == ArgType::IntegerOrNull; }

// Any accepts an explicit null too; that the argument is present at all is checked by the caller.
// A number written as 3.0 is a float to the JSON library and no integer here.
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

// Gives the text of the first fault in the spec's order, or nothing when the arguments fit.
// Arguments the spec does not name are let through to the handler.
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

// Needs arguments that passed check_args: they are then an object, and the names still absent are
// the nullable ones. An exception derived from std::exception becomes a failed result, so the
// caller still has something to reply with.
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

Json command_table_json(const CommandRouter& router) {
    Json out = Json::array();
    for (const auto& name : router.names()) {
        // The names come from the same table, so find() cannot give null here.
        const CommandSpec& spec = *router.find(name);
        Json args = Json::array();
        for (const auto& a : spec.args) args.push_back({{"name", a.name}, {"type", arg_type_name(a.type)}});
        out.push_back({{"name", name}, {"runs", spec.runs == Runs::Task ? "task" : "dispatcher"}, {"args", std::move(args)}});
    }
    return out;
}

std::string argument_error(const std::string& command, const std::string& arg, const std::string& why) {
    return "Command " + command + ": invalid argument \"" + arg + "\": " + why + ".";
}

std::string unknown_command_error(const std::string& command) { return "Unknown command: " + command + "."; }

Status CommandRouter::add(CommandSpec spec) {
    if (table_.contains(spec.name)) return fail("command " + spec.name + " is in the table already");
    // Copied before the move below, so the key is not read from a spec already moved from.
    std::string name = spec.name;
    table_.emplace(std::move(name), std::move(spec));
    return {};
}

// Commands added before a refusal stay in the table.
Status add_commands(CommandRouter& router, std::vector<CommandSpec> specs) {
    for (auto& spec : specs)
        if (auto s = router.add(std::move(spec)); !s) return s;
    return {};
}

// The pointer stays valid while more commands are added, since std::map does not move its entries;
// call() relies on this for tasks.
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
    // The arguments are captured by copy because the caller's object may be gone when the task
    // runs.
    app.tasks.post([spec, &app, args, reply = std::move(reply)] { reply(run_guarded(*spec, app, args)); });
}

}  // namespace tw
