// The command table between page and core: every command name with its argument types, where
// it runs, and its handler. Subsystems install their handlers when the launcher is wired;
// a command whose handler has not been installed answers "Not available yet.".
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
    CommandRouter();  // the full table, every handler "Not available yet."

    // Installs the handler of a command of the table; fails for a name not in the table or one
    // whose handler was installed already.
    Status handle(const std::string& name, Handler handler);

    // Checks the arguments and runs the handler in place (dispatcher commands) or on the task
    // pool (task commands). `reply` is called exactly once, possibly on another thread.
    void call(App& app, const std::string& name, const Json& args, Reply reply) const;

    const CommandSpec* find(const std::string& name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, CommandSpec> table_;
    std::map<std::string, bool> installed_;
};

// The router's own texts, for arguments the handler itself finds malformed.
std::string argument_error(const std::string& command, const std::string& arg, const std::string& why);
std::string unknown_command_error(const std::string& command);

// Installs the core's own commands: app_info, settings_get, settings_set, open_url.
Status install_core_commands(CommandRouter& router);

}  // namespace tw
