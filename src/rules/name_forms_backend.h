// The part of the name forms that needs Unicode tables, in two builds: name_forms_unicode.cpp
// (utf8proc) and name_forms_basic.cpp (a small built-in table). Only name_forms.cpp calls it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace name_forms_backend {

// A character no name may hold: control, format, invisible, private use, unassigned.
bool hidden(char32_t code);
// NFKC and case folding of well-formed UTF-8 free of hidden characters.
std::string fold(std::string_view text);
bool full_unicode();

}  // namespace name_forms_backend
