#pragma once
// rules/rules_log: the one way the pure rules report a caller's mistake (an unknown power-up
// kind). By default the message is dropped; the game and the server set a hook that forwards it
// to their error log. Set it once at start-up, before any rule runs.

#include <string_view>

using RulesLogHook = void (*)(std::string_view message);

void set_rules_log(RulesLogHook hook);
void rules_log(std::string_view message);
