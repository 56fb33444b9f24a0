/*
 * Turns JSON text into Args by two readers that are meant to agree. read_json first lets
 * SimdReader parse the text with simdjson and copy the tree into an Args. If that refuses, the
 * byte-wise Reader starts again from the first byte, and its value or error is the answer. The
 * second try needs the text intact, so SimdReader overwrites the text's buffer only once the whole
 * value is built. Both count nesting alike and store integers as unsigned unless they are
 * negative.
 */
#include "json_reader.h"

#include <simdjson.h>

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace ovrin::shell::detail {
namespace {

// A recursive descent over a borrowed text. Each `_into` function for a value starts with p_ on
// the value's first byte (value_into skips space first) and on success leaves it just past the
// last. On failure it returns false with error_ set, and the callers pass that straight up.
class Reader {
public:
    Reader(std::string_view text, std::size_t max_depth) : p_(text.data()), begin_(text.data()),
                                                           end_(text.data() + text.size()), max_depth_(max_depth) {}

    Result<Args> read() {
        Args value;
        if (!value_into(value, 0)) return fail(error_);
        skip_space();
        // Only space may follow the value: `1 2` fails here at byte 2.
        if (p_ != end_) return fail(at("unexpected text after the value"));
        return value;
    }

private:
    std::string at(std::string_view what) const {
        return std::string(what) + " at byte " + std::to_string(p_ - begin_);
    }
    // Returns false so that callers can write `return error(...)`. The first message is kept.
    bool error(std::string_view what) {
        if (error_.empty()) error_ = at(what);
        return false;
    }

    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    bool literal(std::string_view word) {
        // The length test comes first, so a text that ends in `tru` is not read past its end.
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return error("invalid literal");
        p_ += word.size();
        return true;
    }

    // `depth` is the number of containers around this value. With a max_depth of 1, `[1]` is read
    // and `[[1]]` is refused.
    bool value_into(Args& out, std::size_t depth) {
        skip_space();
        if (p_ == end_) return error("expected a value");
        switch (*p_) {
            case '{': return object_into(out, depth + 1);
            case '[': return array_into(out, depth + 1);
            case '"': {
                std::string s;
                if (!string_into(s)) return false;
                out = std::move(s);
                return true;
            }
            // Setting `out` before the word is checked does no harm, as read() drops the whole
            // value on failure.
            case 't': out = true; return literal("true");
            case 'f': out = false; return literal("false");
            case 'n': out = nullptr; return literal("null");
            default: return number_into(out);
        }
    }

    bool object_into(Args& out, std::size_t depth) {
        // The bound also limits the recursion, and so the stack that a text can use.
        if (depth > max_depth_) return error("the value nests too deeply");
        ++p_;
        out = Args::object();
        skip_space();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            skip_space();
            // A comma leads back here, so `{"a":1,}` fails for want of a key.
            if (p_ == end_ || *p_ != '"') return error("expected a key");
            std::string key;
            if (!string_into(key)) return false;
            skip_space();
            if (p_ == end_ || *p_ != ':') return error("expected ':'");
            ++p_;
            Args& slot = out[std::move(key)];  // a repeated key keeps the last value
            if (!value_into(slot, depth)) return false;
            skip_space();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ != end_ && *p_ == '}') {
                ++p_;
                return true;
            }
            return error("expected ',' or '}'");
        }
    }

    bool array_into(Args& out, std::size_t depth) {
        if (depth > max_depth_) return error("the value nests too deeply");
        ++p_;
        out = Args::array();
        skip_space();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            // The item is read in place. The reference from back() holds because this array does
            // not grow until the item is done.
            out.push_back(nullptr);
            if (!value_into(out.back(), depth)) return false;
            skip_space();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ != end_ && *p_ == ']') {
                ++p_;
                return true;
            }
            return error("expected ',' or ']'");
        }
    }

    // Encodes one code point in one to four bytes: 0x20AC needs three and becomes E2 82 AC. The
    // callers below never pass a surrogate.
    static void append_utf8(std::string& s, char32_t c) {
        if (c < 0x80) {
            s.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            s.push_back(static_cast<char>(0xC0 | (c >> 6)));
            s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            s.push_back(static_cast<char>(0xE0 | (c >> 12)));
            s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            s.push_back(static_cast<char>(0xF0 | (c >> 18)));
            s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }

    // Reads four hex digits, high digit first, as one UTF-16 unit: `00e9` gives 0xE9.
    bool hex4(char32_t& out) {
        if (end_ - p_ < 4) return error("bad \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            out <<= 4;
            if (c >= '0' && c <= '9') out |= static_cast<char32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') out |= static_cast<char32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') out |= static_cast<char32_t>(c - 'A' + 10);
            else return error("bad \\u escape");
        }
        return true;
    }

    // Checks one UTF-8 sequence starting at p_ (a byte >= 0x80) and steps over it.
    bool utf8_sequence() {
        // The top bits of the first byte give the length, and its low bits begin the code point. A
        // stray continuation byte matches no case.
        const auto b = static_cast<unsigned char>(*p_);
        int len;
        char32_t c;
        if ((b & 0xE0) == 0xC0) { len = 2; c = b & 0x1F; }
        else if ((b & 0xF0) == 0xE0) { len = 3; c = b & 0x0F; }
        else if ((b & 0xF8) == 0xF0) { len = 4; c = b & 0x07; }
        else return error("invalid UTF-8");
        if (end_ - p_ < len) return error("invalid UTF-8");
        for (int i = 1; i < len; ++i) {
            const auto cont = static_cast<unsigned char>(p_[i]);
            if ((cont & 0xC0) != 0x80) return error("invalid UTF-8");
            c = (c << 6) | (cont & 0x3F);
        }
        // The least code point that needs this length. The bytes C0 AF would decode to 0x2F, below
        // 0x80, and are refused as overlong; surrogates and values above 0x10FFFF are refused too.
        const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return error("invalid UTF-8");
        // p_ moves only after all checks, so an error names the start of the sequence.
        p_ += len;
        return true;
    }

    // Steps over plain ASCII eight bytes at a time: no quote, backslash, control or non-ASCII
    // byte in the word.
    void skip_plain_ascii() {
        constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        // Nonzero exactly when some byte of `v` is zero. A borrow can also mark a byte above a
        // real zero, so the result tells whether there is a match, not where.
        auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
        while (end_ - p_ >= 8) {
            std::uint64_t w;
            // memcpy because p_ need not be aligned for a 64-bit load. The loop's bound keeps the
            // load inside the text.
            std::memcpy(&w, p_, 8);
            // `ones * '"'` repeats the quote in all eight bytes, so XOR makes a quote byte zero.
            // The last two terms find bytes below 0x20 and bytes with the top bit set.
            const std::uint64_t special = has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\')) |
                                          ((w - ones * 0x20) & ~w & highs) | (w & highs);
            // The word is left unread; the byte loop in string_into finds the byte that stopped
            // it.
            if (special) return;
            p_ += 8;
        }
    }

    bool string_into(std::string& out) {
        ++p_;  // the opening quote
        for (;;) {
            // Copy the plain run in one go: long strings are mostly plain.
            const char* run = p_;
            skip_plain_ascii();
            // Takes the rest of the run byte by byte, up to a quote, a backslash, a control
            // character or the end. Non-ASCII text stays in this loop, and the fast skip is tried
            // again only after an escape.
            while (p_ != end_) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20) break;
                if (c >= 0x80) {
                    if (!utf8_sequence()) return false;
                } else {
                    ++p_;
                }
            }
            out.append(run, static_cast<std::size_t>(p_ - run));
            if (p_ == end_) return error("unterminated string");
            const char c = *p_++;
            if (c == '"') return true;
            if (c != '\\') {
                // Steps back so that the error gives the control character's own position.
                --p_;
                return error("control character in string");
            }
            if (p_ == end_) return error("unterminated string");
            switch (*p_++) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    char32_t unit;
                    if (!hex4(unit)) return false;
                    if (unit >= 0xD800 && unit <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                        const char* save = p_;
                        p_ += 2;
                        char32_t low;
                        if (!hex4(low)) return false;
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                            break;
                        }
                        p_ = save;  // not a pair: the high half stands alone
                    }
                    // A lone surrogate has no UTF-8 form, so U+FFFD takes its place.
                    append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? char32_t(0xFFFD) : unit);
                    break;
                }
                default: --p_; return error("bad escape");
            }
        }
    }

    // Walks JSON's number grammar first, because from_chars also takes forms that JSON lacks, such
    // as `1.`; the conversions then have to end exactly at p_.
    bool number_into(Args& out) {
        const char* start = p_;
        if (p_ != end_ && *p_ == '-') ++p_;
        if (p_ == end_ || *p_ < '0' || *p_ > '9') return error("expected a value");
        // A leading zero ends the integer part: `01` leaves the `1` for the caller, which refuses
        // it.
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9') return error("bad number");
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9') return error("bad number");
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        // Integers stay exact where 64 bits hold them: 9007199254740993 would lose its last digit
        // as a double. Larger ones, such as 18446744073709551616, fall through to the double
        // below.
        if (integral) {
            if (*start == '-') {
                std::int64_t v;
                if (auto r = std::from_chars(start, p_, v); r.ec == std::errc() && r.ptr == p_) {
                    out = v;
                    return true;
                }
            } else {
                std::uint64_t v;
                if (auto r = std::from_chars(start, p_, v); r.ec == std::errc() && r.ptr == p_) {
                    out = v;
                    return true;
                }
            }
        }
        double d;
        const auto r = std::from_chars(start, p_, d);
        if (r.ptr != p_) return error("bad number");
        // from_chars consumes the whole number even when it cannot be represented, so `1e999`
        // passes the test above and is refused here.
        if (r.ec == std::errc::result_out_of_range) return error("number out of range");
        out = d;
        return true;
    }

    const char* p_;
    // Kept only to work out byte positions for error texts.
    const char* begin_;
    const char* end_;
    const std::size_t max_depth_;
    std::string error_;
};

// simdjson's reading of a text as Args, where it is sure to be ours. It refuses (and the
// reader above decides, with its own error texts) wherever the two could differ: any text
// simdjson rejects (a lone surrogate escape among them), a text deeper than the bound, and
// the numbers whose reading the parsed value no longer shows (an integer 0 that may have been
// written "-0", a double that is 0, subnormal or at the edge of the range).
//
// Fresh memory is slow to touch, so the text's own buffer, free once it is parsed, becomes
// the longest string (an update chunk's base64): no new buffer is faulted in for it.
class SimdReader {
public:
    // `text` is borrowed and has to outlive the reader, which may take its buffer.
    SimdReader(std::string& text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

    // Good for one call, since a success can give the text away. An empty result means a refusal,
    // with the text's content unchanged.
    std::optional<Args> read() {
        text_.reserve(text_.size() + simdjson::SIMDJSON_PADDING);  // simdjson reads past the end
        simdjson::dom::element root;
        // The false tells simdjson that the padding is already reserved, so it parses in place
        // without a copy of the text.
        if (parser().parse(text_.data(), text_.size(), false).get(root) != simdjson::SUCCESS)
            return std::nullopt;
        Args value;
        if (!value_into(value, root, 0)) return std::nullopt;
        // Nothing can refuse from here on, so the text may be overwritten. A decoded string is
        // never longer than its source text, so it fits the buffer.
        if (longest_) {
            text_.assign(longest_text_);  // the parser's copy, not the text: no overlap
            *longest_ = std::move(text_);
        }
        return value;
    }

private:
    // One parser per thread keeps its buffers between requests; a large text gets its own,
    // so that one huge request does not pin its buffers for the life of the program.
    simdjson::dom::parser& parser() {
        // 4 MiB; a text of exactly this size still uses the thread's parser.
        constexpr std::size_t kept_up_to = std::size_t{4} << 20;
        thread_local simdjson::dom::parser kept;
        if (text_.size() <= kept_up_to) return kept;
        // Held as a member because the elements and longest_text_ point into the parser until
        // read() ends.
        one_off_ = std::make_unique<simdjson::dom::parser>();
        return *one_off_;
    }

    // Copies one parsed element into `out`, following the Reader's rules. False means a refusal,
    // not an error: the text may still be valid JSON.
    bool value_into(Args& out, simdjson::dom::element element, std::size_t depth) {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
            case Type::OBJECT: {
                // Counts this container itself, so the bound falls at the same depth as in Reader.
                if (depth + 1 > max_depth_) return false;
                out = Args::object();
                const simdjson::dom::object object = element.get_object().value_unsafe();
                auto& fields = out.get_ref<Args::object_t&>();
                for (auto field : object) {
                    // A repeated key (its last value wins) could drop the longest string's
                    // slot: the byte-wise reader takes such a text.
                    auto [at, added] = fields.try_emplace(std::string(field.key));
                    if (!added || !value_into(at->second, field.value, depth + 1)) return false;
                }
                return true;
            }
            case Type::ARRAY: {
                if (depth + 1 > max_depth_) return false;
                out = Args::array();
                const simdjson::dom::array array = element.get_array().value_unsafe();
                for (auto item : array) {
                    out.push_back(nullptr);
                    if (!value_into(out.back(), item, depth + 1)) return false;
                }
                return true;
            }
            case Type::STRING: {
                const std::string_view text = element.get_string().value_unsafe();
                out = Args::string_t();
                // nlohmann keeps a string in a buffer of its own, which stays where it is when
                // the value moves (as array items do when the array grows).
                auto& slot = out.get_ref<Args::string_t&>();
                // The longest string so far is only noted, and its slot stays empty. For strings
                // of 100, 300 and 200 KiB in turn, the first is noted, then copied when the second
                // replaces it; the third is copied directly, and read() gives the second the
                // text's buffer.
                if (text.size() >= handed_over_from && text.size() > longest_text_.size()) {
                    if (longest_) longest_->assign(longest_text_);
                    longest_ = &slot;
                    longest_text_ = text;
                } else {
                    slot.assign(text);
                }
                return true;
            }
            case Type::INT64: {
                const std::int64_t v = element.get_int64().value_unsafe();
                // simdjson reports positive integers as signed when they fit, while number_into
                // stores them unsigned, so they are converted here. Zero is ambiguous: number_into
                // keeps `-0` as a signed 0.
                if (v < 0) out = v;
                else if (v > 0) out = static_cast<std::uint64_t>(v);  // as ours: unsigned unless signed
                else if (may_hold_minus_zero()) return false;
                else out = std::uint64_t{0};
                return true;
            }
            case Type::UINT64: out = element.get_uint64().value_unsafe(); return true;
            case Type::DOUBLE: {
                const double d = element.get_double().value_unsafe();
                const double magnitude = std::fabs(d);
                // Zero, subnormals and DBL_MAX itself go to the byte-wise reader: `0.0` and
                // `1e-310` are refused here, `1.5` is kept.
                if (!(magnitude >= DBL_MIN && magnitude < DBL_MAX)) return false;
                out = d;
                return true;
            }
            case Type::BOOL: out = element.get_bool().value_unsafe(); return true;
            case Type::NULL_VALUE: out = nullptr; return true;
        }
        return false;
    }

    // Searches the text at most once and remembers the answer. The test is broad: `-0.5`, or a
    // string holding `-0`, matches as well, which costs a second reading but never a wrong value.
    bool may_hold_minus_zero() {
        if (!minus_zero_) minus_zero_ = text_.find("-0") != std::string::npos;
        return *minus_zero_;
    }

    // Below this, the allocator serves a string from memory it already holds.
    static constexpr std::size_t handed_over_from = 64 * 1024;

    std::string& text_;
    const std::size_t max_depth_;
    std::optional<bool> minus_zero_;
    std::unique_ptr<simdjson::dom::parser> one_off_;
    // The slot still waiting for longest_text_; null until a string reaches handed_over_from.
    std::string* longest_ = nullptr;
    // A view into the parser's own memory, valid only until that parser parses again or is
    // destroyed.
    std::string_view longest_text_;
};

}  // namespace

Result<Args> read_json_bytewise(std::string_view text, std::size_t max_depth) {
    return Reader(text, max_depth).read();
}

// Takes the text by value because a success may turn its buffer into one of the result's strings.
Result<Args> read_json(std::string text, std::size_t max_depth) {
    if (auto value = SimdReader(text, max_depth).read()) return std::move(*value);
    return read_json_bytewise(text, max_depth);
}

}  // namespace ovrin::shell::detail
