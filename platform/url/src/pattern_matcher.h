// Matching of one URL pattern component's part list (internal to the URL toolkit).
// Parts without a custom regular expression run on a small Thompson NFA over bytes, in time
// linear in the input and without recursion, so that a hostile address cannot make a check
// slow or deep; a component with a regexp part falls back to std::regex.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin::url::detail {

struct Part {
    enum class Type { FixedText, Regexp, SegmentWildcard, FullWildcard };
    enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };
    Type type = Type::FixedText;
    std::string value;
    Modifier modifier = Modifier::None;
    std::string name;
    std::string prefix;
    std::string suffix;
};

// The modifier as a pattern and a regular expression both spell it ("", "?", "*" or "+").
const char* modifier_text(Part::Modifier m);

struct PatternOptions {
    char delimiter = 0;  // 0: none
    char prefix = 0;     // 0: none
};

class PartMatcher {
public:
    // Fails (nothing) only when a regexp part does not compile.
    static std::optional<PartMatcher> compile(const std::vector<Part>& parts,
                                              const PatternOptions& options);
    bool matches(std::string_view input) const;

    // The standard's regular expression for the parts ("^...$").
    static std::string regular_expression(const std::vector<Part>& parts,
                                          const PatternOptions& options);

private:
    struct Inst {
        enum class Op : uint8_t { Byte, NotByte, Any, Split, Jump, Match };
        Op op;
        unsigned char byte = 0;
        uint32_t x = 0, y = 0;
    };
    // The common shapes skip the automaton: "*" alone, fixed text alone (or nothing), and
    // fixed text before or after one "*".
    enum class Shape : uint8_t { Automaton, Regex, Anything, Exact, Prefix, Suffix };
    Shape shape_ = Shape::Automaton;
    std::string text_;  // Exact, Prefix, Suffix
    std::vector<Inst> program_;
    std::shared_ptr<const std::regex> regex_;  // set when a part is a custom regexp
    friend class NfaBuilder;
};

}  // namespace ovrin::url::detail
