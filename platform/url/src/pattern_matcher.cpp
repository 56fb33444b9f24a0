// GCC 12 reports a false -Wmaybe-uninitialized inside std::regex's compiler when built
// with the sanitizers; the code it points at is libstdc++'s own.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "pattern_matcher.h"

#include <functional>

namespace ovrin::url::detail {
namespace {

// Applies to custom regexps alone: matches() answers false for a longer component without running
// std::regex, while one of exactly 4096 bytes is still tried. The plain shapes and the automaton
// have no such limit.
constexpr size_t kMaxRegexInput = 4096;

// libstdc++ reads the number of a back-reference or an escape (\7, \0177) and the
// counts of "{n,m}" into a long with no overflow check, then narrows it to int. Numbers of ten
// digits and more are far past its state limit or any group anyway, so a regexp that spells
// one is refused like one that does not compile.
bool has_overlong_number(std::string_view regexp) {
    // Nine digits reach at most 999999999, which fits a 32-bit int, so the narrowing cannot change
    // an accepted number.
    constexpr size_t kMaxDigits = 9;
    auto digits_at = [regexp](size_t i) {
        size_t n = 0;
        while (i + n < regexp.size() && regexp[i + n] >= '0' && regexp[i + n] <= '9') ++n;
        return n;
    };
    for (size_t i = 0; i < regexp.size(); ++i) {
        // The character after a backslash is consumed along with it, so an escaped brace does not
        // start a count and the second half of an escaped backslash does not start another escape.
        // A backslash at the very end is harmless, as digits_at gives 0 past the end.
        if (regexp[i] == '\\') {
            if (digits_at(++i) > kMaxDigits) return true;
        } else if (regexp[i] == '{') {
            const size_t low = digits_at(i + 1);
            if (low > kMaxDigits) return true;
            // For "{12,3456789012}" with the brace at index 0, low is 2, comma is 3 and the second
            // number is measured from index 4; its ten digits get the regexp refused.
            const size_t comma = i + 1 + low;
            if (comma < regexp.size() && regexp[comma] == ',' && digits_at(comma + 1) > kMaxDigits)
                return true;
        }
    }
    return false;
}

// Makes text literal inside a regexp, so "a.b" becomes "a\.b". The set also covers "^", "]" and
// the backslash, which lets segment_wildcard put the result inside a bracket class.
std::string escape_regexp(std::string_view input) {
    std::string out;
    for (char c : input) {
        switch (c) {
            case '.':
            case '+':
            case '*':
            case '?':
            case '^':
            case '$':
            case '{':
            case '}':
            case '(':
            case ')':
            case '[':
            case ']':
            case '|':
            case '/':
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

std::string segment_wildcard(const PatternOptions& options) {
    // With no delimiter the standard's "[^]+?" means any character; std::regex spells it so.
    if (!options.delimiter) return "[\\s\\S]+?";
    return "[^" + escape_regexp(std::string(1, options.delimiter)) + "]+?";
}

}  // namespace

const char* modifier_text(Part::Modifier m) {
    switch (m) {
        case Part::Modifier::ZeroOrMore:
            return "*";
        case Part::Modifier::Optional:
            return "?";
        case Part::Modifier::OneOrMore:
            return "+";
        case Part::Modifier::None:
            break;
    }
    return "";
}

// Each part that is not fixed text adds one capturing group of its own, in part order; the
// grouping needed for modifiers and affixes is non-capturing, so it does not shift the group
// numbers.
std::string PartMatcher::regular_expression(const std::vector<Part>& parts,
                                            const PatternOptions& options) {
    std::string result = "^";
    for (const Part& part : parts) {
        if (part.type == Part::Type::FixedText) {
            if (part.modifier == Part::Modifier::None) {
                result += escape_regexp(part.value);
            } else {
                result += "(?:" + escape_regexp(part.value) + ")" + modifier_text(part.modifier);
            }
            continue;
        }
        std::string value = part.value;
        if (part.type == Part::Type::SegmentWildcard) value = segment_wildcard(options);
        if (part.type == Part::Type::FullWildcard) value = ".*";
        bool repeating = part.modifier == Part::Modifier::ZeroOrMore ||
                         part.modifier == Part::Modifier::OneOrMore;
        if (part.prefix.empty() && part.suffix.empty()) {
            if (!repeating) {
                // The parentheses also confine an alternation in a custom regexp: without them
                // "a|b" would split the whole expression, and each anchor would bind to one branch
                // only.
                result += "(" + value + ")" + modifier_text(part.modifier);
            } else {
                // The modifier sits inside the capture, so the group spans all the repetitions and
                // not just the last one.
                result += "((?:" + value + ")" + modifier_text(part.modifier) + ")";
            }
            continue;
        }
        std::string prefix = escape_regexp(part.prefix), suffix = escape_regexp(part.suffix);
        if (!repeating) {
            result +=
                "(?:" + prefix + "(" + value + ")" + suffix + ")" + modifier_text(part.modifier);
            continue;
        }
        // Affixes are required between repetitions but stay out of the capture at both ends. With
        // prefix "/", no suffix and delimiter "/", this gives
        // "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))", which captures "a/b" from "/a/b".
        result += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value +
                  "))*)" + suffix + ")";
        if (part.modifier == Part::Modifier::ZeroOrMore) result += "?";
    }
    return result + "$";
}

// Appends instructions to a PartMatcher's program. Each fragment starts where the program
// currently ends and leaves by running off its own end, so calling the methods in sequence chains
// the fragments. Split continues at both x and y, Jump at x, and a byte test at the next index.
// The builder holds references, so the program and the options must outlive it.
class NfaBuilder {
public:
    using Inst = PartMatcher::Inst;
    using Op = Inst::Op;
    explicit NfaBuilder(std::vector<Inst>& program, const PatternOptions& options)
        : p_(program), options_(options) {}

    void literal(std::string_view text) {
        for (char c : text) p_.push_back({Op::Byte, static_cast<unsigned char>(c)});
    }
    // The body may grow the vector and move its elements, so the Split is kept as an index and
    // looked up again for each patch. Its y can be set only after the body, once the exit position
    // is known.
    void optional(const std::function<void()>& body) {
        size_t split = emit(Op::Split);
        p_[split].x = static_cast<uint32_t>(p_.size());
        body();
        p_[split].y = static_cast<uint32_t>(p_.size());
    }
    // Around a single Any, starting at index 0, this lays out Split(x=1, y=3), Any, Jump(x=0),
    // with the exit at 3. The test comes before the body, so zero rounds are possible.
    void star(const std::function<void()>& body) {
        size_t split = emit(Op::Split);
        p_[split].x = static_cast<uint32_t>(p_.size());
        body();
        size_t jump = emit(Op::Jump);
        p_[jump].x = static_cast<uint32_t>(split);
        p_[split].y = static_cast<uint32_t>(p_.size());
    }
    // The body comes before the test, so it runs at least once: a single Any at index 0 is
    // followed by Split(x=0, y=2).
    void plus(const std::function<void()>& body) {
        size_t start = p_.size();
        body();
        size_t split = emit(Op::Split);
        p_[split].x = static_cast<uint32_t>(start);
        p_[split].y = static_cast<uint32_t>(p_.size());
    }
    void modified(Part::Modifier m, const std::function<void()>& body) {
        switch (m) {
            case Part::Modifier::None:
                body();
                break;
            case Part::Modifier::Optional:
                optional(body);
                break;
            case Part::Modifier::ZeroOrMore:
                star(body);
                break;
            case Part::Modifier::OneOrMore:
                plus(body);
                break;
        }
    }
    // Has no case for a Regexp part, because compile() sends any list holding one to std::regex
    // before a builder exists. A full wildcard may be empty, while a segment wildcard needs at
    // least one byte and, if a delimiter is set, stops at it.
    void group_value(const Part& part) {
        if (part.type == Part::Type::FullWildcard) {
            star([&] { emit(Op::Any); });
        } else if (options_.delimiter) {
            plus([&] {
                p_.push_back({Op::NotByte, static_cast<unsigned char>(options_.delimiter)});
            });
        } else {
            plus([&] { emit(Op::Any); });
        }
    }
    // Mirrors the cases of regular_expression() without the captures, since matches() only answers
    // yes or no. A change to how one of them treats modifiers or affixes belongs in the other too.
    void part(const Part& part) {
        if (part.type == Part::Type::FixedText) {
            modified(part.modifier, [&] { literal(part.value); });
            return;
        }
        auto value = [&] { group_value(part); };
        bool repeating = part.modifier == Part::Modifier::ZeroOrMore ||
                         part.modifier == Part::Modifier::OneOrMore;
        if (part.prefix.empty() && part.suffix.empty()) {
            modified(part.modifier, value);
        } else if (!repeating) {
            modified(part.modifier, [&] {
                literal(part.prefix);
                value();
                literal(part.suffix);
            });
        } else {
            // Spells prefix, value, then any number of suffix-prefix-value rounds, then suffix.
            // With prefix "{" and suffix "}", "{a}{b}" takes one round of the inner star.
            auto whole = [&] {
                literal(part.prefix);
                value();
                star([&] {
                    literal(part.suffix);
                    literal(part.prefix);
                    value();
                });
                literal(part.suffix);
            };
            if (part.modifier == Part::Modifier::ZeroOrMore) {
                optional(whole);
            } else {
                whole();
            }
        }
    }
    // Returns the new instruction's index so that the caller can fill in x and y later.
    size_t emit(Op op) {
        p_.push_back({op});
        return p_.size() - 1;
    }

private:
    std::vector<Inst>& p_;
    const PatternOptions& options_;
};

// Tries the cheap shapes first, then std::regex if any part is a custom regexp, and builds the
// automaton for what remains. The shape tests accept only unmodified fixed text and bare full
// wildcards, so they cannot swallow a Regexp part.
std::optional<PartMatcher> PartMatcher::compile(const std::vector<Part>& parts,
                                                const PatternOptions& options) {
    PartMatcher matcher;
    bool custom = false;
    for (const Part& part : parts) custom = custom || part.type == Part::Type::Regexp;
    auto plain_wildcard = [](const Part& p) {
        return p.type == Part::Type::FullWildcard && p.modifier == Part::Modifier::None &&
               p.prefix.empty() && p.suffix.empty();
    };
    auto plain_text = [](const Part& p) {
        return p.type == Part::Type::FixedText && p.modifier == Part::Modifier::None;
    };
    // text_ stays empty here, so an empty part list matches only empty input.
    if (parts.empty()) {
        matcher.shape_ = Shape::Exact;
        return matcher;
    }
    if (parts.size() == 1 && plain_wildcard(parts[0])) {
        matcher.shape_ = Shape::Anything;
        return matcher;
    }
    if (parts.size() == 1 && plain_text(parts[0])) {
        matcher.shape_ = Shape::Exact;
        matcher.text_ = parts[0].value;
        return matcher;
    }
    if (parts.size() == 2 && plain_text(parts[0]) && plain_wildcard(parts[1])) {
        matcher.shape_ = Shape::Prefix;
        matcher.text_ = parts[0].value;
        return matcher;
    }
    if (parts.size() == 2 && plain_wildcard(parts[0]) && plain_text(parts[1])) {
        matcher.shape_ = Shape::Suffix;
        matcher.text_ = parts[1].value;
        return matcher;
    }
    if (custom) {
        // The check must come before the std::regex constructor, which would already parse the
        // numbers. Fixed text needs no check, because its braces and backslashes are escaped.
        for (const Part& part : parts) {
            if (part.type == Part::Type::Regexp && has_overlong_number(part.value))
                return std::nullopt;
        }
        matcher.shape_ = Shape::Regex;
        try {
            matcher.regex_ = std::make_shared<const std::regex>(regular_expression(parts, options),
                                                                std::regex::ECMAScript);
        } catch (const std::regex_error&) {
            return std::nullopt;
        }
        return matcher;
    }
    NfaBuilder builder(matcher.program_, options);
    for (const Part& part : parts) builder.part(part);
    // Match has to be last: exits of earlier fragments point just past their own end, and this
    // guarantees that an instruction is there.
    builder.emit(Inst::Op::Match);
    return matcher;
}

bool PartMatcher::matches(std::string_view input) const {
    switch (shape_) {
        case Shape::Anything:
            return true;
        case Shape::Exact:
            return input == text_;
        case Shape::Prefix:
            // substr clips to the input's length, so an input shorter than text_ compares unequal
            // without a size test.
            return input.substr(0, text_.size()) == text_;
        case Shape::Suffix:
            // The size test must come first; otherwise the subtraction would wrap around and
            // substr would throw.
            return input.size() >= text_.size() &&
                   input.substr(input.size() - text_.size()) == text_;
        case Shape::Automaton:
        case Shape::Regex:
            break;
    }
    if (regex_) {
        // libstdc++'s matcher recurses per character; a long input could exhaust the stack.
        if (input.size() > kMaxRegexInput) return false;
        // Matching can throw too, for instance when the library runs into its complexity or stack
        // limits; that counts as no match.
        try {
            return std::regex_search(input.begin(), input.end(), *regex_);
        } catch (const std::regex_error&) {
            return false;
        }
    }
    const size_t n = program_.size();
    // Scratch space kept per thread: a check runs on whichever thread asks.
    thread_local std::vector<uint32_t> current, next, stack;
    thread_local std::vector<size_t> mark;
    current.clear(), next.clear(), stack.clear();
    // mark[pc] holds the last generation in which pc was added. SIZE_MAX stands for not yet, and
    // the reset on each call is needed because the vector is shared by all matchers on this
    // thread.
    mark.assign(n, SIZE_MAX);
    size_t generation = 0;
    // Adds `pc` and everything reachable from it without reading a byte.
    auto add = [&](std::vector<uint32_t>& list, uint32_t start) {
        stack.push_back(start);
        while (!stack.empty()) {
            uint32_t pc = stack.back();
            stack.pop_back();
            // Bounds each list to one entry per instruction, which keeps the work per byte
            // proportional to the program size. It also ends loops that read nothing, such as a
            // star around a star.
            if (mark[pc] == generation) continue;
            mark[pc] = generation;
            const Inst& inst = program_[pc];
            if (inst.op == Inst::Op::Split) {
                stack.push_back(inst.y);
                stack.push_back(inst.x);
            } else if (inst.op == Inst::Op::Jump) {
                stack.push_back(inst.x);
            } else {
                list.push_back(pc);
            }
        }
    };
    add(current, 0);
    for (char ch : input) {
        // No state survived the previous byte, so the rest of the input cannot change the answer.
        if (current.empty()) return false;
        // A new generation must begin before next is filled, or instructions marked for the
        // previous byte would be skipped.
        ++generation;
        next.clear();
        auto byte = static_cast<unsigned char>(ch);
        for (uint32_t pc : current) {
            const Inst& inst = program_[pc];
            bool step = (inst.op == Inst::Op::Byte && inst.byte == byte) ||
                        (inst.op == Inst::Op::NotByte && inst.byte != byte) ||
                        inst.op == Inst::Op::Any;
            if (step) add(next, pc + 1);
        }
        current.swap(next);
    }
    // Match consumes nothing, so one reached earlier drops out at the next byte; finding it here
    // means that the whole input was used. For empty input this tests the start states directly.
    for (uint32_t pc : current) {
        if (program_[pc].op == Inst::Op::Match) return true;
    }
    return false;
}

}  // namespace ovrin::url::detail
