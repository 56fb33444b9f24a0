#include "ovrin/shell/access.h"

#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "ovrin/url.h"
#include "ovrin/url_pattern.h"

namespace ovrin::shell {
namespace detail {

// One step of a compiled label pattern, over Unicode scalar values.
struct GlobToken {
    enum class Kind { Literal, AnyOne, AnyRun, Class };
    Kind kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool matches(char32_t c) const {
        switch (kind) {
            case Kind::Literal: return c == literal;
            case Kind::AnyOne: return true;
            case Kind::AnyRun: return true;
            case Kind::Class: break;
        }
        bool in = false;
        for (auto [lo, hi] : ranges) in = in || (lo <= c && c <= hi);
        return in != negated;
    }
};

struct LabelGlob {
    std::vector<GlobToken> tokens;
};

}  // namespace detail

namespace {

using detail::GlobToken;

// Decodes UTF-8 leniently: a byte that starts no valid sequence stands for itself, so every
// label has one reading and invalid bytes still compare exactly.
std::u32string decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        char32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto cont = static_cast<unsigned char>(s[i + k]);
            ok = (cont & 0xC0) == 0x80;
            c = (c << 6) | (cont & 0x3F);
        }
        if (!ok) {
            out.push_back(0xDC00 + b);  // a lone byte, kept apart from every scalar value
            ++i;
            continue;
        }
        out.push_back(c);
        i += len;
    }
    return out;
}

Result<detail::LabelGlob> compile_glob(std::string_view text) {
    const std::u32string p = decode(text);
    detail::LabelGlob glob;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        if (c == U'*') {
            if (glob.tokens.empty() || glob.tokens.back().kind != GlobToken::Kind::AnyRun)
                glob.tokens.push_back({GlobToken::Kind::AnyRun});
        } else if (c == U'?') {
            glob.tokens.push_back({GlobToken::Kind::AnyOne});
        } else if (c == U'[') {
            GlobToken token{GlobToken::Kind::Class};
            std::size_t j = i + 1;
            if (j < p.size() && (p[j] == U'!' || p[j] == U'^')) {
                token.negated = true;
                ++j;
            }
            // A "]" right after the opening (or its negation) is a member, as in shells.
            bool first = true;
            for (; j < p.size() && (first || p[j] != U']'); ++j, first = false) {
                char32_t lo = p[j], hi = p[j];
                if (j + 2 < p.size() && p[j + 1] == U'-' && p[j + 2] != U']') {
                    hi = p[j + 2];
                    j += 2;
                }
                if (hi < lo) return fail("label pattern `" + std::string(text) + "`: bad range");
                token.ranges.emplace_back(lo, hi);
            }
            if (j >= p.size())
                return fail("label pattern `" + std::string(text) + "`: unclosed [");
            if (token.ranges.empty())
                return fail("label pattern `" + std::string(text) + "`: empty class");
            glob.tokens.push_back(std::move(token));
            i = j;
        } else {
            glob.tokens.push_back({GlobToken::Kind::Literal, c});
        }
    }
    return glob;
}

bool match_glob(const detail::LabelGlob& glob, std::u32string_view label) {
    // Greedy with one backtrack point: the last "*" seen absorbs one more character on a
    // mismatch. Linear in practice, never exponential.
    const auto& t = glob.tokens;
    std::size_t ti = 0, li = 0;
    std::size_t star = SIZE_MAX, star_li = 0;
    while (li < label.size()) {
        if (ti < t.size() && t[ti].kind == GlobToken::Kind::AnyRun) {
            star = ti++;
            star_li = li;
        } else if (ti < t.size() && t[ti].matches(label[li])) {
            ++ti;
            ++li;
        } else if (star != SIZE_MAX) {
            ti = star + 1;
            li = ++star_li;
        } else {
            return false;
        }
    }
    while (ti < t.size() && t[ti].kind == GlobToken::Kind::AnyRun) ++ti;
    return ti == t.size();
}

bool match_decoded(const LabelPattern& pattern, std::u32string_view label) {
    if (pattern.compiled) return match_glob(*pattern.compiled, label);
    // A pattern built by hand without compile(): compile it now; one that does not compile
    // matches nothing.
    auto glob = compile_glob(pattern.text);
    return glob && match_glob(*glob, label);
}

// What one request is checked with, each part read once for all the entries of its key (a
// key has several), and only when an entry needs it: the page address parsed (one that does
// not parse matches no remote pattern) and the labels decoded.
class Request {
public:
    Request(std::string_view window_label, std::string_view webview_label, const PageContext& page)
        : window_label_(window_label), webview_label_(webview_label), page_(page) {}

    const PageContext& page() const { return page_; }
    const url::Url* url() {
        if (!parsed_) {
            parsed_ = true;
            url_ = url::Url::parse(page_.address);
        }
        return url_ ? &*url_ : nullptr;
    }
    std::u32string_view window_label() { return decoded(window_label_, window_); }
    std::u32string_view webview_label() { return decoded(webview_label_, webview_); }

private:
    static std::u32string_view decoded(std::string_view label, std::optional<std::u32string>& cache) {
        if (!cache) cache = decode(label);
        return *cache;
    }

    std::string_view window_label_, webview_label_;
    const PageContext& page_;
    bool parsed_ = false;
    std::optional<url::Url> url_;
    std::optional<std::u32string> window_, webview_;
};

bool labels_admit(const AccessEntry& entry, Request& request) {
    for (const auto& p : entry.webview_patterns)
        if (match_decoded(p, request.webview_label())) return true;
    for (const auto& p : entry.window_patterns)
        if (match_decoded(p, request.window_label())) return true;
    return false;
}

// The labels first: they are cheaper than the page address, which is then parsed only for a
// request that some entry's labels admit.
bool entry_admits(const AccessEntry& entry, Request& request) {
    const auto wanted = entry.remote.has_value() ? PageContext::Kind::Remote : PageContext::Kind::Local;
    if (request.page().kind != wanted || !labels_admit(entry, request)) return false;
    if (!entry.remote) return true;
    const url::Url* url = request.url();
    return url && entry.remote->compiled && entry.remote->compiled->test(*url);
}

}  // namespace

Result<LabelPattern> LabelPattern::compile(std::string_view text) {
    auto glob = compile_glob(text);
    if (!glob) return fail(glob.error());
    return LabelPattern{std::string(text),
                        std::make_shared<const detail::LabelGlob>(std::move(glob.value()))};
}

bool match_label(const LabelPattern& pattern, std::string_view label) {
    return match_decoded(pattern, decode(label));
}

Result<RemotePattern> RemotePattern::compile(std::string_view text) {
    auto compiled = url::UrlPattern::compile_remote(text);
    if (!compiled) return fail("remote pattern `" + std::string(text) + "`: " + compiled.error());
    return RemotePattern{std::string(text),
                         std::make_shared<const url::UrlPattern>(std::move(compiled.value()))};
}

bool test_remote_pattern(const RemotePattern& pattern, std::string_view address) {
    return pattern.compiled && pattern.compiled->test(address);
}

std::optional<std::vector<const AccessEntry*>> check_access(const AccessTable& table,
                                                            std::string_view key,
                                                            std::string_view window_label,
                                                            std::string_view webview_label,
                                                            const PageContext& page) {
    constexpr std::string_view plugin_prefix = "plugin:";
    const bool core_key = key.substr(0, plugin_prefix.size()) == plugin_prefix;
    if (!core_key && !table.checks_app_commands) return std::vector<const AccessEntry*>{};

    if (table.denied.find(key) != table.denied.end()) return std::nullopt;
    const auto it = table.allowed.find(key);
    if (it == table.allowed.end()) return std::nullopt;

    std::vector<const AccessEntry*> admitted;
    Request request(window_label, webview_label, page);
    for (const auto& entry : it->second)
        if (entry_admits(entry, request)) admitted.push_back(&entry);
    if (admitted.empty()) return std::nullopt;
    return admitted;
}

std::string refusal_text(std::string_view key) {
    return "Command " + detail::error_echo(key) + " not allowed by ACL";
}

}  // namespace ovrin::shell
