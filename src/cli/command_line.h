#pragma once
// cli/command_line: every program's command line, on CLI11, with --help and --version.
//
//   cli::CommandLine line("race_server", "the online race server of the bubble-shooter.");
//   line.group("Network");                               // a heading in --help
//   line.option("--port", "N", "TCP port (default 4173)", [&](const std::string& text) {
//       return read_port(text, port) ? "" : "bad value for --port: " + text;
//   });
//   line.flag("--headless", "render offscreen, no window", headless);
//   line.environment("VANTU_");                          // --port also from VANTU_PORT
//   const cli::Parsed parsed = line.parse(argc, argv);
//   if (const std::optional<int> status = line.finish(parsed)) return *status;
//
// An option's reader gets the value's text and answers "" to take it, or the whole line the
// user should read ("--level wants a whole number from 1, not '-3'"). A missing value reads
// "--level needs a value", an unknown argument "unknown option '--fly'". A value may follow
// its option or be joined to it with '='; given twice, the last one counts. repeated() options
// may be given many times and take comma-separated lists; the reader sees one item at a time
// (an empty item is refused).
//
// Every program gets --help (-h) and --version. finish() prints the help or the version line
// to stdout (status 0) or "PROGRAM: why" and a pointer to --help to stderr (status 2), and
// answers nullopt when the program should run. parse() itself prints nothing, so tests can
// call it.
//
// environment(PREFIX) makes every option so far and from then on also readable from PREFIX +
// its name in capitals with dashes as underscores (--web-root from VANTU_WEB_ROOT); a value on
// the command line wins over the environment. Options added with Env::none (an action such as
// --copy-boards rather than a setting) stay command-line only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace cli {

// "" accepts the value; any other text refuses it and is what the user is told.
using Reader = std::function<std::string(const std::string& value)>;

enum class Env { read, none };

struct Parsed {
    enum class Action { run, help, version, refuse };
    Action action = Action::run;
    std::string error;  // refuse: why, in one line
};

// What finish() does, for a program that parsed in one place and answers in another: prints
// `help` or the version line (status 0) or the refusal (status 2); nullopt means run.
std::optional<int> finish(const std::string& program, const Parsed& parsed, const std::string& help);

// ---- Readers for the usual values ----------------------------------------------------------
// A whole number within [low, high] handed to `store`; refused as "NAME wants a whole number
// from LOW to HIGH, not 'TEXT'" ("from LOW" alone with Say::low, for a high bound that is only
// a guard).
enum class Say { both, low };
Reader whole_number(std::string name, long long low, long long high, std::function<void(long long)> store,
                    Say say = Say::both);
// A decimal number within [low, high]: "NAME wants a number from LOW to HIGH, not 'TEXT'".
Reader decimal(std::string name, double low, double high, std::function<void(double)> store);
// Any text, kept as given.
Reader text(std::string& out);

class CommandLine {
public:
    // `program` names it in messages and --version; `summary` heads --help.
    CommandLine(std::string program, std::string summary);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Options added after this are listed under `heading` in --help.
    void group(std::string heading);
    // An option with a value, named like "--port"; `value_name` shows in --help ("N", "DIR").
    void option(const std::string& name, const std::string& value_name, const std::string& help, Reader read,
                Env env = Env::read);
    // An option that may be given many times, each a value or a comma-separated list.
    void repeated(const std::string& name, const std::string& value_name, const std::string& help, Reader read,
                  Env env = Env::read);
    // Like repeated(), but each value is taken whole and as it is, even one that starts with
    // '-' or holds commas: flags handed on to another program ("--server-arg --threads").
    void forwarded(const std::string& name, const std::string& value_name, const std::string& help, Reader read);
    // An option without a value.
    void flag(const std::string& name, const std::string& help, bool& set, Env env = Env::read);
    // Text after the options in --help (how things fit together, environment variables, keys).
    void footer(const std::string& text);
    // Reads every option (but those added with Env::none) from PREFIX + NAME too.
    void environment(const std::string& prefix);
    // The variable an option is read from, "" when none (for tests and messages).
    std::string environment_name(const std::string& option) const;

    Parsed parse(int argc, const char* const* argv);
    std::optional<int> finish(const Parsed& parsed) const;

    std::string help() const;
    std::string version() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace cli
