/*
 * Wraps CLI11 so that a caller declares options with readers, parses, and gets a Parsed value in
 * place of exceptions. An option's callback hands the text to its reader through Impl::check,
 * which throws Refused when the reader objects; parse() catches that and CLI11's own errors and
 * words them for the user. The callbacks run inside app.parse, so parse() fills `given` first,
 * which check() needs to tell a command-line value from an environment one. They also hold a
 * reference to Impl, which stays at one heap address for the CommandLine's life. finish() turns
 * the result into output and an exit status.
 */
#include "cli/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/build_stamp.h"

namespace cli {

namespace {

// A value a reader refused: its text is the whole message.
struct Refused : CLI::ParseError {
    explicit Refused(std::string why) : CLI::ParseError(std::move(why), 2) {}
};

// "--web-root" read from PREFIX + "WEB_ROOT".
std::string variable_for(const std::string& prefix, const std::string& name) {
    std::string variable = prefix;
    // Leading dashes are dropped and inner ones become underscores. The name needs at least one
    // other character, since substr throws when nothing else is found.
    for (const char c : std::string_view(name).substr(name.find_first_not_of('-'))) {
        variable += c == '-' ? '_' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return variable;
}

// Names of the options an argument list gives, so a refusal can say when a value came from
// the environment instead.
std::set<std::string, std::less<>> named_on_command_line(int argc, const char* const* argv) {
    std::set<std::string, std::less<>> names;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        // Cuts "--port=80" to "--port", so both spellings of an option give the same name; without
        // '=' the whole argument is kept.
        if (arg.starts_with("--")) names.emplace(arg.substr(0, arg.find('=')));
    }
    return names;
}

}  // namespace

Reader whole_number(std::string name, long long low, long long high, std::function<void(long long)> store, Say say) {
    return [name = std::move(name), low, high, store = std::move(store), say](const std::string& v) -> std::string {
        long long n = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        // The end check refuses trailing text such as "12x", and ec catches empty text and numbers
        // too big for long long. `store` runs only after every check, so a refused value leaves
        // the target untouched.
        if (ec == std::errc() && end == v.data() + v.size() && n >= low && n <= high) {
            store(n);
            return {};
        }
        std::string range = "from " + std::to_string(low);
        // With Say::low the high bound is still enforced above; only the message leaves it out.
        if (say == Say::both) range += " to " + std::to_string(high);
        return name + " wants a whole number " + range + ", not '" + v + "'";
    };
}

Reader decimal(std::string name, double low, double high, std::function<void(double)> store) {
    return [name = std::move(name), low, high, store = std::move(store)](const std::string& v) -> std::string {
        // strtod, not from_chars: the web build's library reads no floating point with the
        // latter. Plain decimal notation only (strtod would also take spaces, hex and "inf").
        char* end = nullptr;
        const bool plain = !v.empty() && v.find_first_not_of("0123456789.eE+-") == std::string::npos;
        const double x = plain ? std::strtod(v.c_str(), &end) : NAN;
        // The character filter alone lets "1-2" through, but strtod stops at the '-', so the end
        // check refuses it. "1e999" is read to its end and overflows to infinity, which isfinite
        // refuses.
        if (plain && end == v.c_str() + v.size() && std::isfinite(x) && x >= low && x <= high) {
            store(x);
            return {};
        }
        // A stream prints a bound of 0.5 as "0.5", where std::to_string would give "0.500000".
        std::ostringstream range;
        range << "from " << low << " to " << high;
        return name + " wants a number " + range.str() + ", not '" + v + "'";
    };
}

Reader text(std::string& out) {
    // The reader keeps a reference, so `out` must outlive the parse that calls it.
    return [&out](const std::string& v) {
        out = v;
        return std::string();
    };
}

struct CommandLine::Impl {
    struct Entry {
        CLI::Option* option = nullptr;
        std::string name;
        Env env = Env::read;
    };

    // Declared before `app`, because the constructor passes this member on to it and members are
    // initialised in declaration order.
    std::string program;
    CLI::App app;
    std::string heading = "Options";
    std::string prefix;  // environment variables: "" reads none
    std::vector<Entry> entries;
    std::set<std::string, std::less<>> given;  // options named on the command line being parsed
    std::set<std::string, std::less<>> whole;  // forwarded(): the next argument is always the value

    Impl(std::string name, const std::string& summary) : program(std::move(name)), app(summary, program) {
        app.get_formatter()->column_width(28);
        // CLI11's version text is not used: parse() only notes that the version was asked for, and
        // finish() prints version_line().
        app.set_version_flag("--version", std::string(), "print the version, the commit and the build type, then exit");
        app.set_help_flag("-h,--help", "print this text, then exit");
    }

    // Runs `read` on a value, turning a refusal into a parse error that names the variable when
    // the value came from the environment.
    void check(const Reader& read, const std::string& name, const std::string& value) const {
        std::string why = read(value);
        if (why.empty()) return;
        // A value whose option was not named in the arguments can only have come from the
        // environment, so the message then ends in, say, "(from VANTU_PORT)".
        if (!given.contains(name) && !prefix.empty()) why += " (from " + variable_for(prefix, name) + ")";
        throw Refused(std::move(why));
    }

    void add(CLI::Option* option, const std::string& name, Env env) {
        option->group(heading);
        entries.push_back({option, name, env});
        // Covers options added after environment() was called; environment() itself goes back over
        // the earlier ones.
        if (!prefix.empty() && env == Env::read) option->envname(variable_for(prefix, name));
    }
};

CommandLine::CommandLine(std::string program, std::string summary)
    : _impl(std::make_unique<Impl>(std::move(program), summary)) {}

// Defined here because unique_ptr needs the complete Impl type to delete it, and the header only
// declares it.
CommandLine::~CommandLine() = default;

void CommandLine::group(std::string heading) { _impl->heading = std::move(heading); }

void CommandLine::option(const std::string& name, const std::string& value_name, const std::string& help, Reader read,
                         Env env) {
    Impl& impl = *_impl;
    CLI::Option* option = impl.app.add_option_function<std::string>(
        name, [&impl, read = std::move(read), name](const std::string& value) { impl.check(read, name, value); },
        help);
    // TakeLast makes a repeated option legal and passes on its last value; CLI11 would otherwise
    // reject the repeat.
    option->type_name(value_name)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    impl.add(option, name, env);
}

void CommandLine::repeated(const std::string& name, const std::string& value_name, const std::string& help,
                           Reader read, Env env) {
    Impl& impl = *_impl;
    CLI::Option* option = impl.app.add_option_function<std::vector<std::string>>(
        name,
        [&impl, read = std::move(read), name](const std::vector<std::string>& values) {
            // The list is split here rather than by CLI11, which drops empty items without a
            // word: "10.0.0.1," is more likely a range left out than one meant.
            for (const std::string& value : values) {
                size_t start = 0;
                while (true) {
                    const size_t comma = value.find(',', start);
                    // For "a,b," the items are "a", "b" and "": the last start equals the length,
                    // where substr gives an empty string rather than throwing. Spaces around an
                    // item are not trimmed before the reader sees it.
                    const std::string item = value.substr(start, comma == std::string::npos ? comma : comma - start);
                    if (item.find_first_not_of(" \t") == std::string::npos) {
                        // Uses a reader that always refuses, so the error gets the same
                        // environment suffix as any other and the throw ends the loop. Items
                        // before the empty one have already reached the real reader.
                        impl.check([&](const std::string&) { return name + " has an empty item in '" + value + "'"; },
                                   name, value);
                    }
                    impl.check(read, name, item);
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            }
        },
        help);
    // A vector option in CLI11 otherwise goes on taking the arguments that follow; this limits
    // each occurrence to one value.
    option->type_name(value_name)->allow_extra_args(false);
    impl.add(option, name, env);
}

void CommandLine::forwarded(const std::string& name, const std::string& value_name, const std::string& help,
                            Reader read) {
    Impl& impl = *_impl;
    CLI::Option* option = impl.app.add_option_function<std::vector<std::string>>(
        name,
        [&impl, read = std::move(read), name](const std::vector<std::string>& values) {
            for (const std::string& value : values) impl.check(read, name, value);
        },
        help);
    option->type_name(value_name)->allow_extra_args(false);
    // Tells parse() to join this option to the argument after it before CLI11 sees either.
    impl.whole.insert(name);
    impl.add(option, name, Env::none);
}

void CommandLine::flag(const std::string& name, const std::string& help, bool& set, Env env) {
    // CLI11 writes straight into `set`, with no reader or check() between, so the variable must
    // still exist when parse() runs.
    CLI::Option* option = _impl->app.add_flag(name, set, help);
    _impl->add(option, name, env);
}

void CommandLine::footer(const std::string& text) { _impl->app.footer(text); }

void CommandLine::environment(const std::string& prefix) {
    // Stored as well as applied, since add() reads it for later options and check() for its
    // messages.
    _impl->prefix = prefix;
    for (const Impl::Entry& entry : _impl->entries) {
        if (entry.env == Env::read) entry.option->envname(variable_for(prefix, entry.name));
    }
}

std::string CommandLine::environment_name(const std::string& option) const {
    for (const Impl::Entry& entry : _impl->entries) {
        if (entry.name == option) return entry.env == Env::read && !_impl->prefix.empty()
                                              ? variable_for(_impl->prefix, option)
                                              : std::string();
    }
    return {};
}

std::optional<int> finish(const std::string& program, const Parsed& parsed, const std::string& help) {
    switch (parsed.action) {
        case Parsed::Action::run: return std::nullopt;
        case Parsed::Action::help: std::fputs(help.c_str(), stdout); return 0;
        case Parsed::Action::version: std::printf("%s\n", version_line(program).c_str()); return 0;
        case Parsed::Action::refuse: break;
    }
    std::fprintf(stderr, "%s: %s\nRun '%s --help' for the options.\n", program.c_str(), parsed.error.c_str(),
                 program.c_str());
    return 2;
}

Parsed CommandLine::parse(int argc, const char* const* argv) {
    Parsed parsed;
    // Taken from the untouched arguments and replaced on each call, so names from an earlier parse
    // do not linger.
    _impl->given = named_on_command_line(argc, argv);
    // A forwarded option's value goes to CLI11 joined to it ("--server-arg=--threads"), so a
    // value that looks like an option is still read as the value.
    std::vector<std::string> args(argv, argv + argc);
    // With "--server-arg --threads --port 80" the first two become "--server-arg=--threads" and
    // the loop goes on at "--port". The erase moves the rest down, so a value is never itself
    // tested as an option. A forwarded option in last place has nothing to join and is left for
    // CLI11 to report.
    for (size_t i = 1; i + 1 < args.size(); ++i) {
        if (_impl->whole.contains(args[i])) {
            args[i] += "=" + args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
    }
    // These pointers refer to the strings in `args`, so they are collected only once the joining
    // is done; changing `args` later could leave them dangling.
    std::vector<const char*> joined;
    for (const std::string& arg : args) joined.push_back(arg.c_str());
    try {
        // Readers store their values during this call, so options handled before a refusal may
        // already have changed the caller's variables. The handlers below run from specific to
        // general: the types they name all derive from CLI::ParseError, and the last handler would
        // swallow them if it came first.
        _impl->app.parse(static_cast<int>(joined.size()), joined.data());
    } catch (const CLI::CallForHelp&) {
        parsed.action = Parsed::Action::help;
    } catch (const CLI::CallForAllHelp&) {
        parsed.action = Parsed::Action::help;
    } catch (const CLI::CallForVersion&) {
        parsed.action = Parsed::Action::version;
    } catch (const Refused& refused) {
        parsed.action = Parsed::Action::refuse;
        parsed.error = refused.what();
    } catch (const CLI::ExtrasError&) {
        parsed.action = Parsed::Action::refuse;
        // The first unclaimed argument picks the wording: "--fly" is an unknown option, "map" an
        // unexpected argument.
        const std::vector<std::string> extra = _impl->app.remaining();
        const std::string first = extra.empty() ? std::string() : extra.front();
        parsed.error = first.starts_with('-') ? "unknown option '" + first + "'" : "unexpected argument '" + first + "'";
    } catch (const CLI::ArgumentMismatch& mismatch) {
        // CLI11 words it "--level: 1 required N missing"; the option's name leads.
        parsed.action = Parsed::Action::refuse;
        const std::string_view what = mismatch.what();
        parsed.error = std::string(what.substr(0, what.find(':'))) + " needs a value";
    } catch (const CLI::ParseError& other) {
        parsed.action = Parsed::Action::refuse;
        parsed.error = other.what();
    }
    return parsed;
}

std::optional<int> CommandLine::finish(const Parsed& parsed) const {
    // The help text is built only when it will be printed.
    return cli::finish(_impl->program, parsed, parsed.action == Parsed::Action::help ? help() : std::string());
}

std::string CommandLine::help() const { return _impl->app.help(); }

std::string CommandLine::version() const { return version_line(_impl->program); }

}  // namespace cli
