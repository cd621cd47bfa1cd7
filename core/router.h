// The command table between page and core: the mechanism only. Each subsystem adds its own
// commands (name, argument types, where it runs, handler) from its commands.cpp when the
// launcher is wired; the router checks arguments and runs handlers in place or as tasks.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace tw {

struct App;
using Json = nlohmann::ordered_json;

enum class Runs { Dispatcher, Task };

enum class ArgType { String, Object, Array, Boolean, Any, StringOrNull, IntegerOrNull };

struct ArgSpec {
    std::string name;
    ArgType type;
};

// Arguments arrive checked against the command's specs.
using Handler = std::function<Result<Json>(App&, const Json& args)>;
using Reply = std::function<void(Result<Json>)>;

struct CommandSpec {
    std::string name;
    std::vector<ArgSpec> args;
    Runs runs;
    Handler handler;
};

class CommandRouter {
public:
    // Adds a command; fails for a name the table holds already.
    [[nodiscard]] Status add(CommandSpec spec);

    // Checks the arguments and runs the handler in place (dispatcher commands) or on the task
    // pool (task commands). `reply` is called exactly once, possibly on another thread.
    void call(App& app, const std::string& name, const Json& args, Reply reply) const;

    const CommandSpec* find(const std::string& name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, CommandSpec> table_;
};

// Adds each of `specs`; stops at the first refusal.
[[nodiscard]] Status add_commands(CommandRouter& router, std::vector<CommandSpec> specs);

// The table as the page's check reads it: [{"name", "runs": "dispatcher"|"task", "args":
// [{"name", "type"}]}], names in order; types "string", "object", "array", "boolean", "any",
// "string or null", "integer or null".
Json command_table_json(const CommandRouter& router);

// The router's own texts, for arguments the handler itself finds malformed.
std::string argument_error(const std::string& command, const std::string& arg, const std::string& why);
std::string unknown_command_error(const std::string& command);

// Adds the core's own commands: app_info, settings_get, settings_set, open_url.
[[nodiscard]] Status install_core_commands(CommandRouter& router);

}  // namespace tw
