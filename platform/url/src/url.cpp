/*
 * Parses URLs with a state machine that reads one byte at a time, and turns the parsed parts back
 * into strings, origins and query parameters. Both Url::parse overloads hand an empty Url to
 * Parser::run, which tidies the input and lets Parser::parse write the fields directly. A failed
 * run may leave that Url half filled, so they return nullopt instead of the object. The
 * canonical_* functions mostly reuse the same machine: they copy a fixed dummy URL, start in the
 * state for one component and read that component back. The accessors at the end work from the
 * stored fields, which already hold encoded text and omit a scheme's default port.
 */
#include "ovrin/url.h"

#include <algorithm>

#include "canonicalize.h"
#include "host.h"

namespace ovrin::url {
namespace {

// Takes an int so that the parser's end marker of -1 can be tested like a character; it falls
// outside both ranges and gives false.
bool is_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
char lower(int c) {
    return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
}

// Accepts both "C:" and "C|". The second spelling is rewritten to a colon when the segment is
// stored in the Path state, which is why stored paths are tested with the normalized form below.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}
// The two characters must be the whole rest of the input or be followed by a delimiter: "C|/x" and
// "C:" match, while "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool is_single_dot(std::string_view s) {
    return s == "." || s == "%2e" || s == "%2E";
}
// Each dot may be written plainly or as %2e in either case, so the lengths to check are 2 (".."),
// 4 (".%2e" or "%2e.") and 6 ("%2e%2e"). Checking the length first also keeps the indexing and
// substr calls in range.
bool is_double_dot(std::string_view s) {
    if (s.size() == 2) return s == "..";
    if (s.size() == 4) {
        return (s[0] == '.' && (s.substr(1) == "%2e" || s.substr(1) == "%2E")) ||
               ((s.substr(0, 3) == "%2e" || s.substr(0, 3) == "%2E") && s[3] == '.');
    }
    if (s.size() == 6) {
        auto dot = [](std::string_view t) { return t == "%2e" || t == "%2E"; };
        return dot(s.substr(0, 3)) && dot(s.substr(3));
    }
    return false;
}

bool is_c0_or_space(char c) {
    // The cast matters where char is signed: without it, bytes from 0x80 up would be negative,
    // pass the test, and be trimmed off the ends of non-ASCII input.
    return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

// Gives nullopt for "file", although it is a special scheme, and for unknown or empty schemes. The
// Port state relies on the empty case when canonical_port clears the scheme.
std::optional<uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// The comparison is exact, so the scheme must already be in lower case; the Scheme state lowers
// each letter as it buffers it.
bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

namespace detail {

// The names describe what is expected at the current position. A run normally begins at
// SchemeStart; an override begins at a later state and handles one component.
enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// One object serves one run: the buffer and the userinfo and bracket flags are not reset at the
// end. It keeps a view of the input and a reference to the Url, so both must outlive it; run()
// sees to this by parsing before its local string goes away.
class Parser {
public:
    // The basic URL parser. With `override_state`, `url` is modified in place and the input
    // is taken as it is (no C0 or space trimming), like the Standard's state override.
    static bool run(std::string_view raw, const Url* base, Url& url,
                    std::optional<State> override_state) {
        std::string_view trimmed = raw;
        if (!override_state) {
            while (!trimmed.empty() && is_c0_or_space(trimmed.front())) trimmed.remove_prefix(1);
            while (!trimmed.empty() && is_c0_or_space(trimmed.back())) trimmed.remove_suffix(1);
        }
        bool clean = true;
        // Looks for a reason to copy. Input with no tab, newline, carriage return or non-ASCII
        // byte is parsed in place; otherwise a cleaned copy is built below. This step applies with
        // an override too, unlike the trimming.
        for (char c : trimmed) {
            if (c == '\t' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) >= 0x80) {
                clean = false;
                break;
            }
        }
        if (clean) return Parser(trimmed, base, url, override_state).parse();
        std::string input;
        input.reserve(trimmed.size());
        for (char c : trimmed) {
            if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
        }
        input = to_valid_utf8(input);
        return Parser(input, base, url, override_state).parse();
    }

    // Drops the last segment: "/a/b" becomes "/a", "/a" becomes empty, and an empty path stays as
    // it is. On a file URL a lone drive such as "/C:" is kept, so ".." cannot climb above the
    // drive.
    static void shorten_path(Url& url) {
        std::string& path = url.path_;
        if (url.scheme_ == "file" && std::count(path.begin(), path.end(), '/') == 1 &&
            is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
            return;
        }
        size_t slash = path.rfind('/');
        if (slash != std::string::npos) path.erase(slash);
    }

    // The parts of the dummy URL that the pattern canonicalizers start from empty.
    static void clear_scheme(Url& url) { url.scheme_.clear(); }
    static void clear_path(Url& url) { url.path_.clear(); }

private:
    Parser(std::string_view input, const Url* base, Url& url, std::optional<State> override_state)
        : in_(input),
          base_(base),
          url_(url),
          override_(override_state),
          state_(override_state.value_or(State::SchemeStart)),
          special_(is_special_scheme(url.scheme_)) {}

    bool special() const { return special_; }
    // Within a run, change the scheme through this method. Writing url_.scheme_ directly would
    // leave special_ stale, and the slash, host and query rules would follow the old scheme.
    void set_scheme(std::string scheme) {
        url_.scheme_ = std::move(scheme);
        special_ = is_special_scheme(url_.scheme_);
    }
    bool remaining_starts_with(std::string_view s) const {
        // Looks past the current character. The bounds test comes first because substr throws when
        // its start is beyond the end, as it would be at end of input, where p_ equals the size.
        return p_ + 1 <= in_.size() && in_.substr(p_ + 1).substr(0, s.size()) == s;
    }
    void append_segment(std::string_view segment) {
        url_.path_.push_back('/');
        url_.path_.append(segment);
    }
    bool path_empty() const { return url_.path_.empty(); }
    void start_query() {
        // Sets an empty string, not nullopt, so that a bare "?" counts as a present query and
        // href() writes it back.
        url_.query_ = "";
        state_ = State::Query;
    }
    void start_fragment() {
        url_.fragment_ = "";
        state_ = State::Fragment;
    }
    // The base's username, password, host and port.
    void copy_base_authority() {
        url_.username_ = base_->username_;
        url_.password_ = base_->password_;
        url_.host_ = base_->host_;
        url_.port_ = base_->port_;
    }
    // A character that ends the authority, its host or its port.
    bool ends_authority(int c) const {
        return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
    }
    // Non-special schemes pass true as the second argument of parse_host. On failure the buffer is
    // left filled, which does no harm because the callers give up at once.
    bool take_host_from_buffer() {
        auto host = parse_host(buffer_, !special());
        if (!host) return false;
        url_.host_ = std::move(*host);
        buffer_.clear();
        return true;
    }
    void continue_from_base_path(int c);

    static constexpr int kEof = -1;

    bool parse();

    std::string_view in_;
    // Null when there is no base. The relative states use it unchecked, because NoScheme and
    // Scheme test it before they lead there.
    const Url* base_;
    Url& url_;
    std::optional<State> override_;
    State state_;
    size_t p_ = 0;  // may wrap to SIZE_MAX for "pointer - 1" before the start
    // Holds the piece being read: scheme, userinfo, host, port, path segment or query. Each state
    // must leave it empty for the next one, except where FileHost passes a drive letter on to
    // Path.
    std::string buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    // Stays set across later '@' signs, so once a colon has been seen all further userinfo goes to
    // the password.
    bool password_token_seen_ = false;
    bool special_;  // the scheme is special: cached, since most states ask per character
};

// The relative and file states without a slash: the base's path and query carry over, then
// the input's own query, fragment or a path relative to the base's (on a file URL a path that
// starts with a drive letter starts afresh).
void Parser::continue_from_base_path(int c) {
    url_.path_ = base_->path_;
    // With an empty reference both path and query stay as copied, and '#' keeps them too. The
    // base's fragment is not carried over in any case.
    url_.query_ = base_->query_;
    if (c == '?') {
        start_query();
    } else if (c == '#') {
        start_fragment();
    } else if (c != kEof) {
        // A new path makes the base's query meaningless. With base path "/a/b" and input "c", the
        // path is shortened to "/a", and the Path state then appends "/c" to give "/a/c".
        url_.query_.reset();
        if (url_.scheme_ == "file" && starts_with_windows_drive_letter(in_.substr(p_))) {
            url_.path_.clear();
        } else {
            shorten_path(url_);
        }
        state_ = State::Path;
        // Steps back so that the loop's increment lands on c again and the Path state reads it as
        // the first character of the segment.
        --p_;
    }
}

// Each turn reads one character, or kEof past the end, and lets the current state act on it. A
// state hands its character to the next one by decrementing p_, and skips one by incrementing it.
// Failure comes only from an explicit return false; running out of input ends the loop with
// success.
bool Parser::parse() {
    for (;; ++p_) {
        int c = p_ < in_.size() ? static_cast<unsigned char>(in_[p_]) : kEof;
        switch (state_) {
            case State::SchemeStart:
                if (is_alpha(c)) {
                    buffer_.push_back(lower(c));
                    state_ = State::Scheme;
                } else if (!override_) {
                    state_ = State::NoScheme;
                    --p_;
                } else {
                    return false;
                }
                break;

            case State::Scheme:
                if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer_.push_back(lower(c));
                } else if (c == ':') {
                    set_scheme(std::move(buffer_));
                    buffer_.clear();
                    if (url_.scheme_ == "file") {
                        state_ = State::File;
                    } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
                        state_ = State::SpecialRelativeOrAuthority;
                    } else if (special()) {
                        state_ = State::SpecialAuthoritySlashes;
                    } else if (remaining_starts_with("/")) {
                        state_ = State::PathOrAuthority;
                        ++p_;
                    } else {
                        url_.opaque_path_ = true;
                        url_.path_.clear();
                        state_ = State::OpaquePath;
                    }
                } else if (!override_) {
                    buffer_.clear();
                    state_ = State::NoScheme;
                    // The text was not a scheme after all. The loop's increment wraps this to 0,
                    // so that input such as "foo/bar" is read again from its first character as a
                    // relative reference.
                    p_ = static_cast<size_t>(-1);
                } else {
                    return false;
                }
                break;

            case State::NoScheme:
                // A base with an opaque path has no segments to resolve against, so a fragment is
                // the one reference it accepts. Even an empty reference fails, since c is then
                // kEof.
                if (!base_ || (base_->opaque_path_ && c != '#')) return false;
                if (base_->opaque_path_ && c == '#') {
                    set_scheme(base_->scheme_);
                    url_.path_ = base_->path_;
                    url_.opaque_path_ = true;
                    url_.query_ = base_->query_;
                    start_fragment();
                } else if (base_->scheme_ != "file") {
                    state_ = State::Relative;
                    --p_;
                } else {
                    state_ = State::File;
                    --p_;
                }
                break;

            case State::SpecialRelativeOrAuthority:
                if (c == '/' && remaining_starts_with("/")) {
                    state_ = State::SpecialAuthorityIgnoreSlashes;
                    ++p_;
                } else {
                    state_ = State::Relative;
                    --p_;
                }
                break;

            case State::PathOrAuthority:
                if (c == '/') {
                    state_ = State::Authority;
                } else {
                    state_ = State::Path;
                    --p_;
                }
                break;

            case State::Relative:
                // Must come before the special() test below: when NoScheme leads here the scheme
                // is still empty, and a backslash would not be taken as a slash.
                set_scheme(base_->scheme_);
                if (c == '/' || (special() && c == '\\')) {
                    state_ = State::RelativeSlash;
                } else {
                    copy_base_authority();
                    continue_from_base_path(c);
                }
                break;

            case State::RelativeSlash:
                if (special() && (c == '/' || c == '\\')) {
                    state_ = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state_ = State::Authority;
                } else {
                    copy_base_authority();
                    // The base's path is deliberately not copied: the reference started with a
                    // single slash, so its path replaces the base's from the root.
                    state_ = State::Path;
                    --p_;
                }
                break;

            case State::SpecialAuthoritySlashes:
                // Both outcomes lead to the same state, so a special URL may have a missing or
                // single slash. The next state then skips any number of extra slashes and
                // backslashes before the authority.
                state_ = State::SpecialAuthorityIgnoreSlashes;
                if (c == '/' && remaining_starts_with("/")) {
                    ++p_;
                } else {
                    --p_;
                }
                break;

            case State::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state_ = State::Authority;
                    --p_;
                }
                break;

            case State::Authority:
                if (c == '@') {
                    // A second '@' shows that the earlier one belonged to the userinfo, so it is
                    // put back in encoded form. For "a@b@h" the second pass works on "%40b" and
                    // the host is still "h".
                    if (at_sign_seen_) buffer_.insert(0, "%40");
                    at_sign_seen_ = true;
                    for (char ch : buffer_) {
                        // Only the first colon separates and is dropped. In "u:p:q" the username
                        // is "u", and the password receives "p", then ":" and "q" through the
                        // encoder.
                        if (ch == ':' && !password_token_seen_) {
                            password_token_seen_ = true;
                            continue;
                        }
                        percent_encode_append(
                            password_token_seen_ ? url_.password_ : url_.username_,
                            std::string_view(&ch, 1), EncodeSet::Userinfo);
                    }
                    buffer_.clear();
                } else if (ends_authority(c)) {
                    // Credentials with nothing after the '@', as in "u@/x", are refused here, even
                    // for schemes that allow an empty host.
                    if (at_sign_seen_ && buffer_.empty()) return false;
                    // Goes back to the start of the text since the last '@', which turns out to be
                    // host and port. With "h:80" buffered, p_ drops by 5 and the loop's increment
                    // lands on "h".
                    p_ -= buffer_.size() + 1;
                    buffer_.clear();
                    state_ = State::Host;
                } else {
                    buffer_.push_back(static_cast<char>(c));
                }
                break;

            case State::Host:
                if (override_ && url_.scheme_ == "file") {
                    --p_;
                    state_ = State::FileHost;
                } else if (c == ':' && !inside_brackets_) {
                    if (buffer_.empty()) return false;
                    // A hostname given on its own may not carry a port, so canonical_hostname
                    // rejects "h:80" as a whole instead of cutting it short.
                    if (override_ == State::Host) return false;
                    if (!take_host_from_buffer()) return false;
                    state_ = State::Port;
                } else if (ends_authority(c)) {
                    // Leaves the delimiter for PathStart, which needs to know whether a slash, '?'
                    // or '#' ended the host.
                    --p_;
                    if (special() && buffer_.empty()) return false;
                    if (override_ && buffer_.empty() &&
                        (!url_.username_.empty() || !url_.password_.empty() || url_.port_)) {
                        return false;
                    }
                    if (!take_host_from_buffer()) return false;
                    state_ = State::PathStart;
                    if (override_) return true;
                } else {
                    if (c == '[') inside_brackets_ = true;
                    if (c == ']') inside_brackets_ = false;
                    buffer_.push_back(static_cast<char>(c));
                }
                break;

            case State::Port:
                if (is_digit(c)) {
                    buffer_.push_back(static_cast<char>(c));
                } else if (ends_authority(c) || override_) {
                    if (!buffer_.empty()) {
                        uint32_t port = 0;
                        for (char d : buffer_) {
                            port = port * 10 + static_cast<uint32_t>(d - '0');
                            // Checked after every digit, so the sum cannot overflow however long
                            // the input is: the largest value reached is 65535 * 10 + 9. Leading
                            // zeros simply vanish, so "0080" gives 80.
                            if (port > 65535) return false;
                        }
                        auto def = default_port(url_.scheme_);
                        // A default port is stored as no port, so the same address written with
                        // and without it serializes alike.
                        if (def && *def == port) {
                            url_.port_.reset();
                        } else {
                            url_.port_ = static_cast<uint16_t>(port);
                        }
                        buffer_.clear();
                    }
                    if (override_) return true;
                    state_ = State::PathStart;
                    --p_;
                } else {
                    return false;
                }
                break;

            case State::File:
                set_scheme("file");
                // An empty host differs from no host: href() writes "//" for the former, which
                // gives file URLs their three slashes.
                url_.host_ = "";
                if (c == '/' || c == '\\') {
                    state_ = State::FileSlash;
                } else if (base_ && base_->scheme_ == "file") {
                    url_.host_ = base_->host_;
                    continue_from_base_path(c);
                } else {
                    state_ = State::Path;
                    --p_;
                }
                break;

            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state_ = State::FileHost;
                } else {
                    if (base_ && base_->scheme_ == "file") {
                        url_.host_ = base_->host_;
                        std::string_view base_path = base_->path_;
                        size_t second = base_path.find('/', 1);
                        std::string_view first_segment =
                            base_path.empty() ? std::string_view{}
                                              : base_path.substr(1, second == std::string_view::npos
                                                                        ? std::string_view::npos
                                                                        : second - 1);
                        // A path from the root stays on the base's drive unless it names its own.
                        // With base path "/C:/a" the first segment is "C:", so input "/x" gives
                        // "/C:/x".
                        if (!starts_with_windows_drive_letter(in_.substr(p_)) &&
                            !base_path.empty() &&
                            is_normalized_windows_drive_letter(first_segment)) {
                            append_segment(first_segment);
                        }
                    }
                    state_ = State::Path;
                    --p_;
                }
                break;

            case State::FileHost:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p_;
                    if (!override_ && is_windows_drive_letter(buffer_)) {
                        state_ = State::Path;  // the buffer is read again as a path segment
                    } else if (buffer_.empty()) {
                        url_.host_ = "";
                        if (override_) return true;
                        state_ = State::PathStart;
                    } else {
                        auto host = parse_host(buffer_, !special());
                        if (!host) return false;
                        // On a file URL this name means the same as no host, so both spellings end
                        // up with the empty host.
                        if (*host == "localhost") host->clear();
                        url_.host_ = std::move(*host);
                        if (override_) return true;
                        buffer_.clear();
                        state_ = State::PathStart;
                    }
                } else {
                    buffer_.push_back(static_cast<char>(c));
                }
                break;

            case State::PathStart:
                // Special URLs never keep an empty path. Stepping back on kEof, '?' or '#' makes
                // Path close an empty segment, which stores "/"; a leading slash is consumed
                // instead, so that it does not add a segment of its own.
                if (special()) {
                    state_ = State::Path;
                    if (c != '/' && c != '\\') --p_;
                } else if (!override_ && c == '?') {
                    start_query();
                } else if (!override_ && c == '#') {
                    start_fragment();
                } else if (c != kEof) {
                    state_ = State::Path;
                    if (c != '/') --p_;
                } else if (override_ && !url_.host_) {
                    append_segment("");
                }
                break;

            case State::Path:
                if (c == kEof || c == '/' || (special() && c == '\\') ||
                    (!override_ && (c == '?' || c == '#'))) {
                    bool slash = c == '/' || (special() && c == '\\');
                    if (is_double_dot(buffer_)) {
                        shorten_path(url_);
                        // Dots that end the path leave a trailing slash: "/a/b/.." becomes "/a/".
                        // When a slash follows, the next segment brings its own, so nothing is
                        // added.
                        if (!slash) append_segment("");
                    } else if (is_single_dot(buffer_) && !slash) {
                        append_segment("");
                    } else if (!is_single_dot(buffer_)) {
                        // Only the first segment of a file URL can be a drive. "C|" is stored as
                        // "C:", the form shorten_path and FileSlash look for.
                        if (url_.scheme_ == "file" && path_empty() &&
                            is_windows_drive_letter(buffer_)) {
                            buffer_[1] = ':';
                        }
                        append_segment(buffer_);
                    }
                    buffer_.clear();
                    if (c == '?') {
                        start_query();
                    } else if (c == '#') {
                        start_fragment();
                    }
                } else if (!in_encode_set(static_cast<unsigned char>(c), EncodeSet::Path)) {
                    buffer_.push_back(static_cast<char>(c));
                } else {
                    char ch = static_cast<char>(c);
                    percent_encode_append(buffer_, std::string_view(&ch, 1), EncodeSet::Path);
                }
                break;

            case State::OpaquePath:
                if (c == '?' || c == '#' || c == kEof) {
                    // Spaces that end an opaque path go, so that the href reads back the same.
                    while (!url_.path_.empty() && url_.path_.back() == ' ') url_.path_.pop_back();
                }
                if (c == '?') {
                    start_query();
                } else if (c == '#') {
                    start_fragment();
                } else if (c != kEof) {
                    char ch = static_cast<char>(c);
                    percent_encode_append(url_.path_, std::string_view(&ch, 1),
                                          EncodeSet::C0Control);
                }
                break;

            case State::Query:
                // The query is collected whole and encoded once at its end. With an override '#'
                // does not end it and is treated as query text.
                if ((!override_ && c == '#') || c == kEof) {
                    // Needed when an override starts in this state, because start_query() has not
                    // run and dereferencing an empty optional would be undefined behaviour.
                    if (!url_.query_) url_.query_ = "";
                    percent_encode_append(*url_.query_, buffer_,
                                          special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
                    buffer_.clear();
                    if (c == '#') {
                        start_fragment();
                    }
                } else {
                    buffer_.push_back(static_cast<char>(c));
                }
                break;

            case State::Fragment:
                if (c != kEof) {
                    if (!url_.fragment_) url_.fragment_ = "";
                    char ch = static_cast<char>(c);
                    percent_encode_append(*url_.fragment_, std::string_view(&ch, 1),
                                          EncodeSet::Fragment);
                }
                break;
        }
        if (p_ == in_.size()) break;  // a state that stepped back reads EOF again
    }
    return true;
}

// The dummy URL that URL patterns canonicalize against: "https://dummy.invalid/".
Url dummy_url() {
    // Parsed once and kept. Callers receive a copy, so each may overwrite its parts without
    // affecting the next call. The result is dereferenced unchecked because the literal is known
    // to parse.
    static const Url dummy = *Url::parse("https://dummy.invalid/");
    return dummy;
}

// Runs the value as the scheme of a complete URL, so letters come back in lower case and an
// ill-formed scheme gives nullopt. For "a/b" the slash ends the scheme attempt, and without a base
// the parse fails.
std::optional<std::string> canonical_protocol(std::string_view value) {
    if (value.empty()) return std::string();
    auto url = Url::parse(std::string(value) + "://dummy.invalid/");
    if (!url) return std::nullopt;
    return url->scheme();
}

std::string canonical_userinfo(std::string_view value) {
    return percent_encode(value, EncodeSet::Userinfo);
}

std::optional<std::string> canonical_hostname(std::string_view value) {
    if (value.empty()) return std::string();
    Url url = dummy_url();
    if (!Parser::run(value, nullptr, url, State::Host)) return std::nullopt;
    return url.hostname();
}

std::optional<std::string> canonical_port(std::string_view value) {
    if (value.empty()) return std::string();
    Url url = dummy_url();
    // With the dummy's own scheme left in place, 443 would count as the default port and come back
    // empty. This must precede run(), since the parser caches what it learns from the scheme when
    // it is built.
    Parser::clear_scheme(url);
    if (!Parser::run(value, nullptr, url, State::Port)) return std::nullopt;
    return url.port();
}

std::string canonical_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    bool leading_slash = value[0] == '/';
    // PathStart would otherwise add a leading slash that the caller did not write. The '-' keeps a
    // leading ".." from being resolved, as "-.." is an ordinary segment. Both characters are cut
    // off again below.
    std::string modified = leading_slash ? std::string() : std::string("/-");
    modified.append(value);
    Url url = dummy_url();
    Parser::clear_path(url);
    Parser::run(modified, nullptr, url, State::PathStart);
    std::string result = url.pathname();
    // The prefix can be lost to dot segments: "a/.." is parsed as "/-a/.." and yields "/". The min
    // keeps substr from throwing on such a short result.
    return leading_slash ? result : result.substr(std::min<size_t>(2, result.size()));
}

std::string canonical_opaque_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    Url url = dummy_url();
    // The dummy's path is "/", and the OpaquePath state appends to whatever is there, so the
    // result would otherwise start with a stray slash.
    Parser::clear_path(url);
    Parser::run(value, nullptr, url, State::OpaquePath);
    return url.pathname();
}

// The value is expected without its '?'. Parsing starts inside the query, so a leading '?' would
// be kept as data.
std::string canonical_search(std::string_view value) {
    if (value.empty()) return std::string();
    Url url = dummy_url();
    Parser::run(value, nullptr, url, State::Query);
    return url.query().value_or("");
}

std::string canonical_hash(std::string_view value) {
    if (value.empty()) return std::string();
    Url url = dummy_url();
    Parser::run(value, nullptr, url, State::Fragment);
    return url.fragment().value_or("");
}

}  // namespace detail

std::optional<Url> Url::parse(std::string_view input) {
    Url url;
    if (!detail::Parser::run(input, nullptr, url, std::nullopt)) return std::nullopt;
    return url;
}

// The base is read only during the call; the parts it supplies are copied into the result, which
// does not refer to it afterwards.
std::optional<Url> Url::parse(std::string_view input, const Url& base) {
    Url url;
    if (!detail::Parser::run(input, &base, url, std::nullopt)) return std::nullopt;
    return url;
}

bool Url::is_special() const {
    return is_special_scheme(scheme_);
}

std::string Url::href() const {
    std::string out;
    out.reserve(scheme_.size() + path_.size() + 32);
    out += scheme_;
    out.push_back(':');
    // Credentials and port are written only along with a host. An empty host still gives "//",
    // while an absent one leaves the path directly after the colon.
    if (host_) {
        out += "//";
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty()) {
                out.push_back(':');
                out += password_;
            }
            out.push_back('@');
        }
        out += *host_;
        if (port_) {
            out.push_back(':');
            out += std::to_string(*port_);
        }
    } else if (!opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') {
        // Without a host, a path starting with "//" would be read back as an authority.
        // "web:/..//x" has the path "//x" and is written as "web:/.//x", whose dot segment
        // disappears when it is parsed again.
        out += "/.";
    }
    out += path_;
    if (query_) {
        out.push_back('?');
        out += *query_;
    }
    if (fragment_) {
        out.push_back('#');
        out += *fragment_;
    }
    return out;
}

std::string Url::protocol() const {
    return scheme_ + ":";
}

// A port shows up here only if it is not the scheme's default, since the parser does not store the
// default one.
std::string Url::host() const {
    if (!host_) return "";
    if (!port_) return *host_;
    return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const {
    return host_.value_or("");
}

std::string Url::port() const {
    return port_ ? std::to_string(*port_) : std::string();
}

std::string Url::pathname() const {
    return path_;
}

// An absent query and an empty one both give an empty string here, although href() keeps the bare
// "?" of the latter. hash() treats the fragment the same way.
std::string Url::search() const {
    if (!query_ || query_->empty()) return "";
    return "?" + *query_;
}

std::string Url::hash() const {
    if (!fragment_ || fragment_->empty()) return "";
    return "#" + *fragment_;
}

std::string Url::origin() const {
    if (scheme_ == "blob") {
        // A blob URL carries another URL as its path, and its origin is that URL's, but only for
        // http and https. Since the inner scheme cannot be blob again, the recursion goes one
        // level deep.
        auto inner = Url::parse(path_);
        if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https"))
            return inner->origin();
        return "null";
    }
    if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
        scheme_ == "ftp") {
        std::string out = scheme_ + "://" + host_.value_or("");
        if (port_) out += ":" + std::to_string(*port_);
        return out;
    }
    // Everything else, file URLs included, has an opaque origin, written as the string "null".
    return "null";
}

// The first entry with this name takes the value in place and later ones are removed; a new name
// goes at the end. Setting a to 9 in "a=1&b=2&a=3" gives "a=9&b=2". The whole query is serialized
// again, so the spelling of other entries may change too.
void Url::set_query_param(std::string_view name, std::string_view value) {
    FormList list = parse_form_urlencoded(query_.value_or(""));
    bool found = false;
    for (auto it = list.begin(); it != list.end();) {
        if (it->first != name) {
            ++it;
        } else if (!found) {
            it->second = std::string(value);
            found = true;
            ++it;
        } else {
            // erase() returns the entry after the removed one, so the iterator must not be
            // advanced again here or that entry would be skipped.
            it = list.erase(it);
        }
    }
    if (!found) list.emplace_back(std::string(name), std::string(value));
    std::string serialized = serialize_form_urlencoded(list);
    if (serialized.empty()) {
        query_.reset();
    } else {
        query_ = std::move(serialized);
    }
}

// Returns the first match when a name is repeated. nullopt means that the name is absent, so
// callers can tell it from a parameter with an empty value. The query is parsed anew on each call.
std::optional<std::string> Url::query_param(std::string_view name) const {
    if (!query_) return std::nullopt;
    for (auto& [key, value] : parse_form_urlencoded(*query_)) {
        if (key == name) return value;
    }
    return std::nullopt;
}

}  // namespace ovrin::url
