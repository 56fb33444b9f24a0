#include "ovrin/signin/locale.h"

#include <string>

#include "ovrin/percent.h"
#include "ovrin/utf8_text.h"

namespace ovrin::signin {

bool is_persian_locale(std::string_view locale) {
    const std::string valid = url::to_valid_utf8(locale);
    std::string_view text = trim_unicode_space(valid);
    if (text.empty()) return false;
    std::string language(text.substr(0, text.find_first_of("-.@_")));
    for (char& c : language) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return language == "fa" || language == "fas" || language == "per" || language == "pes" ||
           language == "prs";
}

}  // namespace ovrin::signin
