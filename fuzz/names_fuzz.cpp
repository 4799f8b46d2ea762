// The name rules on any bytes: the checks never fail on malformed text, a name that passes
// has a key, and the key of a name the server accepts holds no hidden character.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rules/name_forms.h"
#include "server/player_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const bool visible = NameForms::visible_only(raw);
    const std::string key = NameForms::key(raw);
    (void)NameForms::is_clean(raw);
    if (!visible && !key.empty()) std::abort();
    const NameCheck check = check_player_name(raw);
    if (check.ok()) {
        if (check.name.empty() || name_key(check.name).empty()) std::abort();
        if (!NameForms::visible_only(name_key(check.name))) std::abort();
    }
    return 0;
}
