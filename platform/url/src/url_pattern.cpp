/*
 * Compiles URL patterns into one matcher per URL component and tests parsed URLs against them. A
 * constructor string is tokenized leniently and cut by ConstructorParser into raw component
 * strings, which build fills out with defaults. Each component string is then tokenized again,
 * strictly, and parsed into parts whose fixed text is encoded the way a URL would hold it. The
 * same parts feed the matcher and the normalized pattern string. The protocol has to be compiled
 * before the pathname, because whether it can match a special scheme decides how the pathname is
 * read.
 */
#include "ovrin/url_pattern.h"

#include <map>
#include <optional>
#include <vector>

#include "canonicalize.h"
#include "pattern_matcher.h"

namespace ovrin::url {

// One component after compiling. It is shared as a pointer to const, so it does not change once
// compile_component has built it.
struct UrlPattern::Compiled {
    std::string pattern;
    detail::PartMatcher matcher;
    bool has_regexp_groups = false;
};

namespace {

using detail::modifier_text;
using detail::Part;
using detail::PatternOptions;

// Failures inside the compiler travel as this and are turned into an error Result at the
// public entry points; nothing leaves this file by exception.
struct PatternError {
    // The entry points put "url pattern: " in front of this text, so messages are written without
    // that prefix.
    std::string message;
};

// ---- code points -------------------------------------------------------------------------

std::u32string decode_utf8(std::string_view in) {
    // The input is made valid first because the loop trusts it: the lead byte alone sets the
    // sequence length, and the following bytes are read without a bounds check.
    std::string valid = to_valid_utf8(in);
    std::u32string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size();) {
        auto b = static_cast<unsigned char>(valid[i]);
        // For "é", bytes C3 A9, the length is 2 and the lead byte leaves 3. Then (3 << 6) | 0x29
        // gives 0xE9.
        int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Surrogates and values above 0x10FFFF are not checked for. Callers pass slices of text that came
// from decode_utf8, which yields neither.
std::string encode_utf8(std::u32string_view in) {
    std::string out;
    for (char32_t cp : in) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// ECMAScript IdentifierStart / IdentifierPart. Outside ASCII every letter-like code point is
// taken as valid (no Unicode property tables here); ASCII follows the grammar exactly.
bool is_valid_name_code_point(char32_t cp, bool first) {
    if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '$' || cp == '_') return true;
    // The two zero-width joiners may appear after the first code point. They lie inside the 0x2000
    // to 0x206F range refused below, so this test has to come first.
    if (!first && ((cp >= '0' && cp <= '9') || cp == 0x200C || cp == 0x200D)) return true;
    // The exclusions are code points that are plainly not letters: the multiplication and division
    // signs, general punctuation, the ideographic space, the byte order mark and the surrogates.
    return cp >= 0xAA && cp != 0xD7 && cp != 0xF7 && !(cp >= 0x2000 && cp <= 0x206F) &&
           cp != 0x3000 && cp != 0xFEFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// ---- tokenizer ---------------------------------------------------------------------------

enum class TokenType {
    Open,
    Close,
    Regexp,
    Name,
    // Char and EscapedChar both stand for literal text, but only a Char can become the prefix of a
    // group that follows it outside braces.
    Char,
    EscapedChar,
    OtherModifier,
    Asterisk,
    End,
    // Produced under the lenient policy only; a strict run throws at the same spot.
    InvalidChar
};

// index is where the token starts in the raw input, syntax included, while value leaves the syntax
// out: ":id" has the value "id", "(a)" has "a" and an escaped "\+" has "+".
struct Token {
    TokenType type = TokenType::InvalidChar;
    size_t index = 0;   // code point index in the input
    std::string value;  // UTF-8
};

enum class Policy { Strict, Lenient };

// Takes one token per turn of the loop, starting at index. Each branch must move index forward,
// through add or error, and then continue. The result always ends with an End token, so it is
// never empty.
std::vector<Token> tokenize(const std::u32string& input, Policy policy) {
    std::vector<Token> tokens;
    size_t index = 0, next_index = 0;
    char32_t cp = 0;
    const size_t length = input.size();
    // Reads without a bounds check, so a caller must know that next_index is below length.
    auto get_next = [&] { cp = input[next_index++]; };
    auto seek = [&](size_t i) {
        next_index = i;
        get_next();
    };
    // The token is stored with the old index before index moves on, so the order of these two
    // statements matters.
    auto add = [&](TokenType type, size_t next_position, size_t value_position,
                   size_t value_length) {
        tokens.push_back(
            {type, index,
             encode_utf8(std::u32string_view(input).substr(value_position, value_length))});
        index = next_position;
    };
    auto add_default_length = [&](TokenType type, size_t next_position, size_t value_position) {
        add(type, next_position, value_position, next_position - value_position);
    };
    auto add_default = [&](TokenType type) { add_default_length(type, next_index, index); };
    // In a lenient run the bad syntax becomes an InvalidChar and scanning resumes at
    // next_position. Callers therefore have to leave the current token with continue after this
    // returns.
    auto error = [&](size_t next_position, size_t value_position) {
        if (policy == Policy::Strict) throw PatternError{"invalid pattern syntax"};
        add_default_length(TokenType::InvalidChar, next_position, value_position);
    };

    while (index < length) {
        seek(index);
        if (cp == '*') {
            add_default(TokenType::Asterisk);
            continue;
        }
        if (cp == '+' || cp == '?') {
            add_default(TokenType::OtherModifier);
            continue;
        }
        if (cp == '\\') {
            // A backslash at the very end has nothing to escape.
            if (index == length - 1) {
                error(next_index, index);
                continue;
            }
            size_t escaped_index = next_index;
            get_next();
            add_default_length(TokenType::EscapedChar, next_index, escaped_index);
            continue;
        }
        if (cp == '{') {
            add_default(TokenType::Open);
            continue;
        }
        if (cp == '}') {
            add_default(TokenType::Close);
            continue;
        }
        // For ":id/" at index 0, name_start is 1 and the scan stops at the slash at 3. The value
        // is "id" and the next token starts at 3.
        if (cp == ':') {
            size_t name_position = next_index, name_start = name_position;
            while (name_position < length) {
                seek(name_position);
                if (!is_valid_name_code_point(cp, name_position == name_start)) break;
                name_position = next_index;
            }
            // No name follows the colon. In a lenient run this leaves an InvalidChar with the
            // value ":", which is how the constructor parser gets to see the colon after a scheme.
            if (name_position <= name_start) {
                error(name_start, index);
                continue;
            }
            add_default_length(TokenType::Name, name_position, name_start);
            continue;
        }
        // Finds the matching parenthesis without understanding the expression. It must be ASCII,
        // must not be empty and must not start with "?". In a lenient run a failure consumes just
        // the "(", and what follows is tokenized afresh.
        if (cp == '(') {
            int depth = 1;
            size_t regexp_position = next_index, regexp_start = regexp_position;
            bool failed = false;
            while (regexp_position < length) {
                seek(regexp_position);
                if (cp >= 0x80) {
                    error(regexp_start, index);
                    failed = true;
                    break;
                }
                if (regexp_position == regexp_start && cp == '?') {
                    error(regexp_start, index);
                    failed = true;
                    break;
                }
                // The escaped character is stepped over together with its backslash, so "\)" does
                // not close the group and "\(" does not open one.
                if (cp == '\\') {
                    if (regexp_position == length - 1) {
                        error(regexp_start, index);
                        failed = true;
                        break;
                    }
                    get_next();
                    if (cp >= 0x80) {
                        error(regexp_start, index);
                        failed = true;
                        break;
                    }
                    regexp_position = next_index;
                    continue;
                }
                if (cp == ')') {
                    if (--depth == 0) {
                        regexp_position = next_index;
                        break;
                    }
                } else if (cp == '(') {
                    ++depth;
                    if (regexp_position == length - 1) {
                        error(regexp_start, index);
                        failed = true;
                        break;
                    }
                    // Looks one character ahead and then steps back. An inner group has to begin
                    // with "(?", as in "(?:a|b)", because a plain inner capture would add a group
                    // that has no name in the part list.
                    size_t temporary_position = next_index;
                    get_next();
                    if (cp != '?') {
                        error(regexp_start, index);
                        failed = true;
                        break;
                    }
                    next_index = temporary_position;
                }
                regexp_position = next_index;
            }
            // The break above left just the inner loop. error has already moved index, so the
            // outer loop can go on from there.
            if (failed) continue;
            if (depth != 0) {
                error(regexp_start, index);
                continue;
            }
            // regexp_position is one past the closing parenthesis, hence the extra 1. For "(ab)"
            // at index 0 this is 4 - 1 - 1 = 2.
            size_t regexp_length = regexp_position - regexp_start - 1;
            if (regexp_length == 0) {
                error(regexp_start, index);
                continue;
            }
            add(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
            continue;
        }
        add_default(TokenType::Char);
    }
    // End has no text, and its index equals the input length, which lets the last component of a
    // constructor string be cut out like the others.
    add_default_length(TokenType::End, index, index);
    return tokens;
}

// ---- pattern string parser ---------------------------------------------------------------

using Encoder = std::string (*)(std::string_view);

// Also serves as a marker to compare against: with "/" as the delimiter it is "[^/]+?", and with
// no delimiter "[^]+?".
std::string segment_wildcard_marker(const PatternOptions& options) {
    return std::string("[^") + (options.delimiter ? std::string(1, options.delimiter) : "") + "]+?";
}

// Turns the text into a list of fixed texts and groups, in order. Literal characters gather in
// pending_fixed and are encoded as one run when a group or the end is reached, so the encoder sees
// whole stretches of text and not single characters.
std::vector<Part> parse_pattern_string(std::string_view text, const PatternOptions& options,
                                       Encoder encode) {
    std::vector<Token> tokens = tokenize(decode_utf8(text), Policy::Strict);
    std::vector<Part> parts;
    std::string pending_fixed;
    size_t index = 0;
    int next_numeric_name = 0;

    // Reads tokens[index] without a check. That holds because End is the last token and the loop
    // finishes as soon as it is consumed. The returned pointers stay valid since tokens is not
    // changed after this point.
    auto try_consume = [&](TokenType type) -> const Token* {
        if (tokens[index].type != type) return nullptr;
        return &tokens[index++];
    };
    auto try_modifier = [&]() -> const Token* {
        if (auto t = try_consume(TokenType::OtherModifier)) return t;
        return try_consume(TokenType::Asterisk);
    };
    // After a name an asterisk is left alone, because there it is a modifier: ":id*" repeats the
    // group. Without a name it is a wildcard of its own.
    auto try_regexp_or_wildcard = [&](const Token* name) -> const Token* {
        const Token* t = try_consume(TokenType::Regexp);
        if (!name && !t) t = try_consume(TokenType::Asterisk);
        return t;
    };
    auto consume_required = [&](TokenType type) {
        if (!try_consume(type)) throw PatternError{"invalid pattern syntax"};
    };
    auto consume_text = [&] {
        std::string result;
        while (true) {
            const Token* t = try_consume(TokenType::Char);
            if (!t) t = try_consume(TokenType::EscapedChar);
            if (!t) break;
            result += t->value;
        }
        return result;
    };
    // Must run before any other part is appended, or the literal text would end up behind the
    // group it precedes.
    auto flush_pending = [&] {
        if (pending_fixed.empty()) return;
        Part part;
        part.value = encode(pending_fixed);
        pending_fixed.clear();
        parts.push_back(std::move(part));
    };
    // Handles three cases: plain text in braces, text in braces with a modifier, and a real group
    // with a matching expression.
    auto add_part = [&](const std::string& prefix, const Token* name_token,
                        const Token* regexp_or_wildcard, const std::string& suffix,
                        const Token* modifier_token) {
        Part::Modifier modifier = Part::Modifier::None;
        if (modifier_token) {
            if (modifier_token->value == "?")
                modifier = Part::Modifier::Optional;
            else if (modifier_token->value == "*")
                modifier = Part::Modifier::ZeroOrMore;
            else if (modifier_token->value == "+")
                modifier = Part::Modifier::OneOrMore;
        }
        // Braces without a group or modifier mean nothing by themselves, so "{a}b" ends up as the
        // single fixed text "ab". The suffix is empty here, since reading the prefix already took
        // all the text.
        if (!name_token && !regexp_or_wildcard && modifier == Part::Modifier::None) {
            pending_fixed += prefix;
            return;
        }
        flush_pending();
        if (!name_token && !regexp_or_wildcard) {
            // "{}?" holds nothing to repeat or leave out, so it adds no part.
            if (prefix.empty()) return;
            Part part;
            part.value = encode(prefix);
            part.modifier = modifier;
            parts.push_back(std::move(part));
            return;
        }
        std::string regexp_value;
        if (!regexp_or_wildcard) {
            regexp_value = segment_wildcard_marker(options);
        } else if (regexp_or_wildcard->type == TokenType::Asterisk) {
            regexp_value = ".*";
        } else {
            regexp_value = regexp_or_wildcard->value;
        }
        Part part;
        part.type = Part::Type::Regexp;
        // Expressions written out in full are recognized as the wildcards they equal: "(.*)" is
        // treated like "*", and in a pathname "([^/]+?)" like an unnamed segment. They then do not
        // count as regular expression groups.
        if (regexp_value == segment_wildcard_marker(options)) {
            part.type = Part::Type::SegmentWildcard;
            regexp_value.clear();
        } else if (regexp_value == ".*") {
            part.type = Part::Type::FullWildcard;
            regexp_value.clear();
        }
        std::string name;
        if (name_token) {
            name = name_token->value;
        } else {
            // Unnamed groups are numbered 0, 1, 2 and so on. They cannot clash with a written
            // name, because the tokenizer does not let a name start with a digit.
            name = std::to_string(next_numeric_name++);
        }
        // Fixed texts have an empty name and a group's name is never empty, so only groups can
        // collide here.
        for (const Part& p : parts) {
            if (p.name == name) throw PatternError{"duplicate group name"};
        }
        part.value = std::move(regexp_value);
        part.modifier = modifier;
        part.name = std::move(name);
        part.prefix = encode(prefix);
        part.suffix = encode(suffix);
        parts.push_back(std::move(part));
    };

    while (index < tokens.size()) {
        // The character is taken first because it may turn out to be the prefix of the group right
        // after it.
        const Token* char_token = try_consume(TokenType::Char);
        const Token* name_token = try_consume(TokenType::Name);
        const Token* regexp_or_wildcard = try_regexp_or_wildcard(name_token);
        if (name_token || regexp_or_wildcard) {
            std::string prefix = char_token ? char_token->value : "";
            // With "/" as the prefix character, "/:id" keeps the slash as part of the group, while
            // in "a:id" the "a" goes to the fixed text. The last test keeps an unset prefix, 0,
            // from matching a NUL character.
            if (!prefix.empty() &&
                !(prefix.size() == 1 && prefix[0] == options.prefix && options.prefix)) {
                pending_fixed += prefix;
                prefix.clear();
            }
            flush_pending();
            const Token* modifier_token = try_modifier();
            add_part(prefix, name_token, regexp_or_wildcard, "", modifier_token);
            continue;
        }
        const Token* fixed = char_token;
        if (!fixed) fixed = try_consume(TokenType::EscapedChar);
        if (fixed) {
            pending_fixed += fixed->value;
            continue;
        }
        // Inside braces the text before and after the group belongs to it whatever the characters
        // are, so a modifier covers all of it.
        if (try_consume(TokenType::Open)) {
            std::string prefix = consume_text();
            name_token = try_consume(TokenType::Name);
            regexp_or_wildcard = try_regexp_or_wildcard(name_token);
            std::string suffix = consume_text();
            consume_required(TokenType::Close);
            const Token* modifier_token = try_modifier();
            add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier_token);
            continue;
        }
        // Whatever is left must be the end. A stray "}" or a modifier with no group before it, as
        // in "a+", is refused here.
        flush_pending();
        consume_required(TokenType::End);
    }
    return parts;
}

// ---- pattern strings (the normalized form each component reports) ------------------------

std::string escape_pattern_string(std::string_view input) {
    std::string out;
    for (char c : input) {
        // Working on bytes is enough, since the escaped characters are ASCII and cannot occur
        // inside a longer UTF-8 sequence.
        switch (c) {
            case '+':
            case '*':
            case '?':
            case ':':
            case '{':
            case '}':
            case '(':
            case ')':
            case '\\':
                out.push_back('\\');
                break;
            default:
                break;
        }
        out.push_back(c);
    }
    return out;
}

char32_t first_code_point(std::string_view s) {
    // Four bytes hold any UTF-8 code point, so a long text is not decoded in full. Empty text
    // gives 0, which is not a valid name character.
    auto cps = decode_utf8(s.substr(0, 4));
    return cps.empty() ? 0 : cps[0];
}

// Writes the parts back as a pattern that should split into the same parts when parsed again. Most
// of the conditions add braces where the plain form would be read differently.
std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
    std::string result;
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
        const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
        if (part.type == Part::Type::FixedText) {
            // Fixed text needs braces only when it has a modifier, as "a?" would not parse.
            if (part.modifier == Part::Modifier::None) {
                result += escape_pattern_string(part.value);
            } else {
                result +=
                    "{" + escape_pattern_string(part.value) + "}" + modifier_text(part.modifier);
            }
            continue;
        }
        // Generated names start with a digit and written ones cannot, so the first character tells
        // them apart.
        bool custom_name = !(part.name[0] >= '0' && part.name[0] <= '9');
        bool is_prefix_char =
            part.prefix.size() == 1 && options.prefix && part.prefix[0] == options.prefix;
        // A suffix, or a prefix other than the component's own prefix character, can only be tied
        // to a group by braces.
        bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && !is_prefix_char);
        if (!needs_grouping && custom_name && part.type == Part::Type::SegmentWildcard &&
            part.modifier == Part::Modifier::None && next && next->prefix.empty() &&
            next->suffix.empty()) {
            // ":id" followed by the text "abc" would read as the name "idabc", so it is written
            // "{:id}abc".
            if (next->type == Part::Type::FixedText) {
                needs_grouping = !next->value.empty() &&
                                 is_valid_name_code_point(first_code_point(next->value), false);
            } else {
                // An unnamed group after ":id" would be read as its expression or modifier, as in
                // ":id(a)" or ":id*".
                needs_grouping = next->name[0] >= '0' && next->name[0] <= '9';
            }
        }
        // A fixed text ending in the prefix character would lose it to this group. In a pathname
        // "{/}:id" has the slash as separate text, so it is written "/{:id}" and not "/:id".
        if (!needs_grouping && part.prefix.empty() && previous &&
            previous->type == Part::Type::FixedText && !previous->value.empty() && options.prefix &&
            previous->value.back() == options.prefix) {
            needs_grouping = true;
        }
        if (needs_grouping) result += "{";
        result += escape_pattern_string(part.prefix);
        if (custom_name) result += ":" + part.name;
        if (part.type == Part::Type::Regexp) {
            result += "(" + part.value + ")";
        } else if (part.type == Part::Type::SegmentWildcard && !custom_name) {
            result += "(" + segment_wildcard_marker(options) + ")";
        } else if (part.type == Part::Type::FullWildcard) {
            // "*" is used only where it cannot be taken for a modifier. Directly after another
            // group without a modifier, as in "(a)(.*)", the long form is kept.
            if (!custom_name && (!previous || previous->type == Part::Type::FixedText ||
                                 previous->modifier != Part::Modifier::None || needs_grouping ||
                                 !part.prefix.empty())) {
                result += "*";
            } else {
                result += "(.*)";
            }
        }
        // Inside braces a suffix such as "abc" would run into the name, so a backslash ends the
        // name: "{:id\abc}". The escaped "a" still reads as a plain "a".
        if (part.type == Part::Type::SegmentWildcard && custom_name && !part.suffix.empty() &&
            is_valid_name_code_point(first_code_point(part.suffix), false)) {
            result += "\\";
        }
        result += escape_pattern_string(part.suffix);
        if (needs_grouping) result += "}";
        result += modifier_text(part.modifier);
    }
    return result;
}

// ---- encoding callbacks ------------------------------------------------------------------

// Text a canonicalizer refuses makes the pattern invalid.
std::string canonical_or_throw(std::optional<std::string> canonical, const char* message) {
    if (!canonical) throw PatternError{message};
    return std::move(*canonical);
}

std::string encode_protocol(std::string_view v) {
    return canonical_or_throw(detail::canonical_protocol(v), "invalid protocol pattern");
}
std::string encode_hostname(std::string_view v) {
    return canonical_or_throw(detail::canonical_hostname(v), "invalid hostname pattern");
}
std::string encode_ipv6_hostname(std::string_view v) {
    std::string out;
    for (char c : v) {
        // Checks the characters one by one and not the address as a whole, since the text may be
        // just a piece of it, such as the "[" before a group. Dots are refused, and capitals are
        // lowered: 'F' is 70, and 70 + 32 is 'f'.
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '[' && c != ']' && c != ':')
            throw PatternError{"invalid IPv6 hostname pattern"};
        out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
    }
    return out;
}
std::string encode_port(std::string_view v) {
    return canonical_or_throw(detail::canonical_port(v), "invalid port pattern");
}

// These canonicalizers take any text, so they serve as encoders as they are.
constexpr Encoder encode_userinfo = detail::canonical_userinfo;
constexpr Encoder encode_pathname = detail::canonical_pathname;
constexpr Encoder encode_opaque_pathname = detail::canonical_opaque_pathname;
constexpr Encoder encode_search = detail::canonical_search;
constexpr Encoder encode_hash = detail::canonical_hash;

constexpr PatternOptions kDefaultOptions{};
// The dot limits a named group to one label: ":sub.example.com" does not let sub span several
// labels.
constexpr PatternOptions kHostnameOptions{'.', 0};
// "/" both ends a segment and can be a group's prefix, so in "/a/:id?" the second slash is
// optional together with id.
constexpr PatternOptions kPathnameOptions{'/', '/'};

// Takes one component from text to matcher. The encoder and options must fit the component, as
// nothing here checks that. Bad syntax, refused text and an expression that does not compile all
// throw PatternError.
std::shared_ptr<const UrlPattern::Compiled> compile_component(std::string_view text, Encoder encode,
                                                              const PatternOptions& options) {
    std::vector<Part> parts = parse_pattern_string(text, options, encode);
    auto matcher = detail::PartMatcher::compile(parts, options);
    if (!matcher) throw PatternError{"invalid regular expression in pattern"};
    bool regexp = false;
    // Only expressions that stayed expressions count; the parser has already turned those equal to
    // a wildcard into wildcard parts.
    for (const Part& p : parts) regexp = regexp || p.type == Part::Type::Regexp;
    return std::make_shared<const UrlPattern::Compiled>(
        UrlPattern::Compiled{generate_pattern_string(parts, options), std::move(*matcher), regexp});
}

// Runs the compiled pattern against the scheme names instead of comparing text, so "http{s}?" and
// "*" count as special too.
bool matches_special_scheme(const UrlPattern::Compiled& protocol) {
    for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
        if (protocol.matcher.matches(scheme)) return true;
    }
    return false;
}

// ---- constructor string parser -----------------------------------------------------------

class ConstructorParser {
public:
    // tokens_ is built from input_, so input_ must stay declared before it: members are
    // initialized in the order of declaration.
    explicit ConstructorParser(std::string_view input)
        : input_(decode_utf8(input)), tokens_(tokenize(input_, Policy::Lenient)) {}

    // Walks the tokens as a state machine and returns the raw text of each component. A component
    // that was never reached stays nullopt, which differs from an empty string: build turns the
    // former into "*", while the latter matches only an empty value.
    std::array<std::optional<std::string>, UrlPattern::kComponents> parse() {
        while (token_index_ < tokens_.size()) {
            // One step is the default. rewind and change_state place token_index_ themselves and
            // set this to 0, so that the token they chose is looked at next.
            token_increment_ = 1;
            if (tokens_[token_index_].type == TokenType::End) {
                // No colon that ends a scheme was found, so the string is relative. It is read
                // again from the start as a hash, a search or a pathname.
                if (state_ == State::Init) {
                    rewind();
                    if (is_hash_prefix()) {
                        change_state(State::Hash, 1);
                    } else if (is_search_prefix()) {
                        change_state(State::Search, 1);
                    } else {
                        change_state(State::Pathname, 0);
                    }
                    token_index_ += token_increment_;
                    continue;
                }
                // The end came without an "@", so what was scanned holds no credentials and is
                // read again as the hostname.
                if (state_ == State::Authority) {
                    rewind_and_set_state(State::Hostname);
                    token_index_ += token_increment_;
                    continue;
                }
                // Going to Done is what stores the component still being read.
                change_state(State::Done, 0);
                break;
            }
            // Tokens inside braces are passed over, so a ":" or "/" in a group does not end a
            // component.
            if (tokens_[token_index_].type == TokenType::Open) {
                ++group_depth_;
                token_index_ += token_increment_;
                continue;
            }
            if (group_depth_ > 0) {
                if (tokens_[token_index_].type == TokenType::Close) {
                    // Falls through to the switch, where a Close token matches none of the tests.
                    --group_depth_;
                } else {
                    token_index_ += token_increment_;
                    continue;
                }
            }
            switch (state_) {
                case State::Init:
                    // The colon shows that there is a scheme. The tokens are then read a second
                    // time in the Protocol state, which stores the text before the colon.
                    if (is_char(token_index_, ":")) rewind_and_set_state(State::Protocol);
                    break;
                case State::Protocol:
                    if (is_char(token_index_, ":")) {
                        // Has to run before the next state is chosen and before the protocol is
                        // stored, as it reads the text from component_start_ up to this colon.
                        compute_protocol_matches_special_scheme();
                        State next = State::Pathname;
                        size_t skip = 1;
                        // "://" always leads to an authority. A special scheme does so even
                        // without slashes, as in "https:example.com", while "data:text" goes
                        // straight to the pathname.
                        if (is_char(token_index_ + 1, "/") && is_char(token_index_ + 2, "/")) {
                            next = State::Authority;
                            skip = 3;
                        } else if (protocol_matches_special_scheme_) {
                            next = State::Authority;
                        }
                        change_state(next, skip);
                    }
                    break;
                case State::Authority:
                    // Authority only looks ahead to learn whether an "@" comes, then goes back so
                    // that the username or hostname is read from its first token.
                    if (is_char(token_index_, "@")) {
                        rewind_and_set_state(State::Username);
                    } else if (is_char(token_index_, "/") || is_search_prefix() ||
                               is_hash_prefix()) {
                        rewind_and_set_state(State::Hostname);
                    }
                    break;
                case State::Username:
                    if (is_char(token_index_, ":")) {
                        change_state(State::Password, 1);
                    } else if (is_char(token_index_, "@")) {
                        change_state(State::Hostname, 1);
                    }
                    break;
                case State::Password:
                    if (is_char(token_index_, "@")) change_state(State::Hostname, 1);
                    break;
                case State::Hostname:
                    // Colons between brackets belong to an IPv6 address; only one outside them
                    // starts the port.
                    if (is_char(token_index_, "[")) {
                        ++ipv6_bracket_depth_;
                    } else if (is_char(token_index_, "]")) {
                        --ipv6_bracket_depth_;
                    } else if (is_char(token_index_, ":") && ipv6_bracket_depth_ == 0) {
                        change_state(State::Port, 1);
                    } else {
                        leave_for_pathname_search_or_hash();
                    }
                    break;
                case State::Port:
                    leave_for_pathname_search_or_hash();
                    break;
                case State::Pathname:
                    leave_for_search_or_hash();
                    break;
                case State::Search:
                    if (is_hash_prefix()) change_state(State::Hash, 1);
                    break;
                case State::Hash:
                case State::Done:
                    break;
            }
            token_index_ += token_increment_;
        }
        if (result_[UrlPattern::Hostname] && !result_[UrlPattern::Port])
            result_[UrlPattern::Port] = "";
        return result_;
    }

private:
    enum class State {
        Init,
        Protocol,
        Authority,
        Username,
        Password,
        Hostname,
        Port,
        Pathname,
        Search,
        Hash,
        Done
    };

    // The states without a component give nullopt. change_state dereferences the result, so it
    // rules out those same states, Init, Authority and Done, beforehand.
    static std::optional<UrlPattern::Component> component_of(State s) {
        switch (s) {
            case State::Protocol:
                return UrlPattern::Protocol;
            case State::Username:
                return UrlPattern::Username;
            case State::Password:
                return UrlPattern::Password;
            case State::Hostname:
                return UrlPattern::Hostname;
            case State::Port:
                return UrlPattern::Port;
            case State::Pathname:
                return UrlPattern::Pathname;
            case State::Search:
                return UrlPattern::Search;
            case State::Hash:
                return UrlPattern::Hash;
            default:
                return std::nullopt;
        }
    }

    // Looking ahead may run past the tokens; the End token is given then, which matches no
    // character test.
    const Token& safe_token(size_t index) const {
        return index < tokens_.size() ? tokens_[index] : tokens_.back();
    }
    // InvalidChar is accepted because a colon without a name arrives as one. A bare "?" is an
    // OtherModifier and does not pass, so is_search_prefix treats it separately.
    bool is_char(size_t index, std::string_view value) const {
        const Token& t = safe_token(index);
        return t.value == value && (t.type == TokenType::Char || t.type == TokenType::EscapedChar ||
                                    t.type == TokenType::InvalidChar);
    }
    bool is_hash_prefix() const { return is_char(token_index_, "#"); }
    bool is_search_prefix() const {
        if (is_char(token_index_, "?")) return true;
        // A bare "?" is either a modifier or the start of the search. After a name, expression,
        // closing brace or asterisk it is a modifier, as in "/:id?"; after a plain character, as
        // in "/a?b", it starts the search. An escaped "\?" was already accepted above.
        if (tokens_[token_index_].value != "?") return false;
        if (token_index_ == 0) return true;
        TokenType previous = safe_token(token_index_ - 1).type;
        return !(previous == TokenType::Name || previous == TokenType::Regexp ||
                 previous == TokenType::Close || previous == TokenType::Asterisk);
    }
    // Where a hostname, port or pathname ends: at the first of the components that may follow.
    void leave_for_search_or_hash() {
        if (is_search_prefix()) {
            change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
            change_state(State::Hash, 1);
        }
    }
    void leave_for_pathname_search_or_hash() {
        if (is_char(token_index_, "/")) {
            change_state(State::Pathname, 0);
        } else {
            leave_for_search_or_hash();
        }
    }
    void rewind() {
        token_index_ = component_start_;
        token_increment_ = 0;
    }
    // Unlike change_state, this stores nothing and keeps component_start_, because the same tokens
    // are about to be read again.
    void rewind_and_set_state(State s) {
        rewind();
        state_ = s;
    }
    // Cuts from the raw input and not from token values, so that backslashes, colons and braces
    // survive for the strict pass. The current token marks the end and is not included.
    std::string make_component_string() const {
        size_t start = safe_token(component_start_).index;
        size_t end = tokens_[token_index_].index;
        return encode_utf8(std::u32string_view(input_).substr(start, end - start));
    }
    void compute_protocol_matches_special_scheme() {
        auto protocol =
            compile_component(make_component_string(), encode_protocol, kDefaultOptions);
        protocol_matches_special_scheme_ = matches_special_scheme(*protocol);
    }
    // Stores the component just finished, fills in those that were skipped, and then moves on past
    // skip tokens. Storing must come first, since it depends on the old state, start and token
    // index.
    void change_state(State new_state, size_t skip) {
        if (state_ != State::Init && state_ != State::Authority && state_ != State::Done) {
            result_[*component_of(state_)] = make_component_string();
        }
        if (state_ != State::Init && new_state != State::Done) {
            bool before_host = state_ == State::Protocol || state_ == State::Authority ||
                               state_ == State::Username || state_ == State::Password;
            bool before_path = before_host || state_ == State::Hostname || state_ == State::Port;
            if (before_host &&
                (new_state == State::Port || new_state == State::Pathname ||
                 new_state == State::Search || new_state == State::Hash) &&
                !result_[UrlPattern::Hostname]) {
                result_[UrlPattern::Hostname] = "";
            }
            if (before_path && (new_state == State::Search || new_state == State::Hash) &&
                !result_[UrlPattern::Pathname]) {
                result_[UrlPattern::Pathname] = protocol_matches_special_scheme_ ? "/" : "";
            }
            // A hash written without a search means an empty search, not any search.
            if ((before_path || state_ == State::Pathname) && new_state == State::Hash &&
                !result_[UrlPattern::Search]) {
                result_[UrlPattern::Search] = "";
            }
        }
        state_ = new_state;
        token_index_ += skip;
        component_start_ = token_index_;
        token_increment_ = 0;
    }

    std::u32string input_;
    std::vector<Token> tokens_;
    std::array<std::optional<std::string>, UrlPattern::kComponents> result_;
    // Token index where the current component begins; a rewind returns to it.
    size_t component_start_ = 0;
    size_t token_index_ = 0;
    size_t token_increment_ = 1;
    int group_depth_ = 0;
    int ipv6_bracket_depth_ = 0;
    // Set when the protocol ends and false until then, so a relative string gets "" as its skipped
    // pathname.
    bool protocol_matches_special_scheme_ = false;
    State state_ = State::Init;
};

bool is_ipv6_hostname_pattern(std::string_view s) {
    // A single character cannot hold an address, and the check allows s[1] to be read below. The
    // forms recognized start with "[", "{[" or "\[".
    if (s.size() < 2) return false;
    return s[0] == '[' || ((s[0] == '{' || s[0] == '\\') && s[1] == '[');
}

}  // namespace

Result<UrlPattern> UrlPattern::parse(std::string_view constructor_string) {
    try {
        auto init = ConstructorParser(constructor_string).parse();
        // Without a base URL there is nothing to complete a relative pattern from, so it is
        // refused here and not left to match any protocol.
        if (!init[Protocol]) return fail("url pattern: no protocol and no base URL");
        return build(std::move(init));
    } catch (const PatternError& e) {
        return fail("url pattern: " + e.message);
    }
}

Result<UrlPattern> UrlPattern::compile_remote(std::string_view text) {
    try {
        auto init = ConstructorParser(text).parse();
        if (!init[Protocol]) return fail("url pattern: no protocol and no base URL");
        auto wildcard_if = [&](Component c, bool slash_too) {
            auto& v = init[c];
            if (!v || v->empty() || (slash_too && *v == "/")) v = "*";
        };
        wildcard_if(Search, false);
        wildcard_if(Hash, false);
        wildcard_if(Pathname, true);
        return build(std::move(init));
    } catch (const PatternError& e) {
        return fail("url pattern: " + e.message);
    }
}

// Works on its own copy of the components, trimming and completing them in place before compiling.
// The steps depend on their order.
Result<UrlPattern> UrlPattern::build(Init init) {
    try {
        // The "pattern" form of the init: a protocol's trailing ":", a search's leading "?"
        // and a hash's leading "#" go; nothing else is canonicalized before compiling.
        auto& protocol = init[UrlPattern::Protocol];
        if (protocol && !protocol->empty() && protocol->back() == ':') protocol->pop_back();
        auto& search = init[UrlPattern::Search];
        if (search && !search->empty() && search->front() == '?') search->erase(0, 1);
        auto& hash = init[UrlPattern::Hash];
        if (hash && !hash->empty() && hash->front() == '#') hash->erase(0, 1);
        // From here on each component has a value, which the dereferences below rely on.
        for (auto& component : init) {
            if (!component) component = "*";
        }
        // Compares plain text, so it applies when the protocol is literally a special scheme:
        // "https" with port "443" gets an empty port. A pattern such as "http{s}?" keeps its port
        // as written.
        if (is_special_scheme(*protocol)) {
            auto def = default_port(*protocol);
            if (def && *init[UrlPattern::Port] == std::to_string(*def)) init[UrlPattern::Port] = "";
        }
        std::array<std::shared_ptr<const UrlPattern::Compiled>, UrlPattern::kComponents> c;
        c[UrlPattern::Protocol] = compile_component(*protocol, encode_protocol, kDefaultOptions);
        c[UrlPattern::Username] =
            compile_component(*init[UrlPattern::Username], encode_userinfo, kDefaultOptions);
        c[UrlPattern::Password] =
            compile_component(*init[UrlPattern::Password], encode_userinfo, kDefaultOptions);
        // Bracketed addresses need their own encoder, and the choice is made from the start of the
        // pattern before any parsing.
        const std::string& hostname = *init[UrlPattern::Hostname];
        c[UrlPattern::Hostname] = compile_component(
            hostname, is_ipv6_hostname_pattern(hostname) ? encode_ipv6_hostname : encode_hostname,
            kHostnameOptions);
        c[UrlPattern::Port] =
            compile_component(*init[UrlPattern::Port], encode_port, kDefaultOptions);
        // Needs the compiled protocol. If it can match a special scheme, even as "*", the pathname
        // is split at slashes; otherwise it is opaque text in which a named group may run across
        // slashes.
        if (matches_special_scheme(*c[UrlPattern::Protocol])) {
            c[UrlPattern::Pathname] =
                compile_component(*init[UrlPattern::Pathname], encode_pathname, kPathnameOptions);
        } else {
            c[UrlPattern::Pathname] = compile_component(*init[UrlPattern::Pathname],
                                                        encode_opaque_pathname, kDefaultOptions);
        }
        c[UrlPattern::Search] = compile_component(*search, encode_search, kDefaultOptions);
        c[UrlPattern::Hash] = compile_component(*hash, encode_hash, kDefaultOptions);
        return UrlPattern(std::move(c));
    } catch (const PatternError& e) {
        return fail("url pattern: " + e.message);
    }
}

bool UrlPattern::test(const Url& url) const {
    // Kept in a local because the array below holds views, which must not outlive the string they
    // point into.
    const std::string port = url.port_ ? std::to_string(*url.port_) : std::string();
    // The order must follow the Component values, since the loop pairs each value with the matcher
    // at the same index. An absent host, port, query or fragment is matched as empty text.
    const std::string_view values[kComponents] = {
        url.scheme_,
        url.username_,
        url.password_,
        url.host_ ? std::string_view(*url.host_) : std::string_view(),
        port,
        url.path_,
        url.query_ ? std::string_view(*url.query_) : std::string_view(),
        url.fragment_ ? std::string_view(*url.fragment_) : std::string_view(),
    };
    for (size_t i = 0; i < kComponents; ++i) {
        if (!components_[i]->matcher.matches(values[i])) return false;
    }
    return true;
}

bool UrlPattern::test(std::string_view input) const {
    // Input that does not parse as an absolute URL matches nothing; no error is reported.
    auto url = Url::parse(input);
    return url && test(*url);
}

const std::string& UrlPattern::pattern(Component component) const {
    // This is the normalized text, which may differ from what was passed in: a plain "(.*)" comes
    // back as "*". The reference is to a string owned by the compiled component.
    return components_[component]->pattern;
}

bool UrlPattern::has_regexp_groups() const {
    for (const auto& c : components_) {
        // Wildcards and plain named groups do not count, only groups with an expression of their
        // own.
        if (c->has_regexp_groups) return true;
    }
    return false;
}

}  // namespace ovrin::url
