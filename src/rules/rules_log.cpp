/*
 * Hands each message straight to one shared, replaceable hook.
 */
#include "rules/rules_log.h"

namespace {
RulesLogHook g_hook = nullptr;
}

// Passing nullptr makes messages drop again.
void set_rules_log(RulesLogHook hook) { g_hook = hook; }

void rules_log(std::string_view message) {
    if (g_hook) g_hook(message);
}
