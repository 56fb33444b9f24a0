/*
 * Parses, reads and advances the sign-out marker file. Reader and writer both open the marker
 * relative to an open folder descriptor, so the folder that was opened is the one used. A marker
 * that cannot be opened, read or parsed counts as 0. The writer reads the old value first and
 * needs its caller's device lock to keep that read and its write together.
 */
#include "signout_marker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>

#include "ovrin/owner_only_folder.h"
#include "ovrin/unique_fd.h"
#include "ovrin/utf8_text.h"
#include "record.h"
#include "shared_folder.h"

namespace ovrin::signin {
namespace {

constexpr const char* MARKER_NAME = "signed-out-at";

std::int64_t read_marker_in(int folder) {
    // O_NOFOLLOW makes the open fail when the marker itself is a symbolic link, which then reads
    // as 0.
    UniqueFd file(::openat(folder, MARKER_NAME, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return 0;
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return parse_signed_out_at(text).value_or(0);
}

}  // namespace

std::optional<std::int64_t> parse_signed_out_at(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    text = trim_unicode_space(text);
    std::string_view digits = text;
    // Only one sign is dropped, so "+-5" leaves "-5" and fails the digit check.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // from_chars takes "-" but not "+".
    if (text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // 9223372036854775808 passes the digit check but is out of range, which from_chars reports as
    // an error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::int64_t read_signed_out_at(const std::string& dir) {
    auto folder = open_shared_folder(dir, false);
    if (!folder) return 0;
    return read_marker_in(folder->get());
}

void write_signed_out_at(const std::string& dir) {
    (void)make_folders(dir, 0777);  // a folder that cannot be made fails the open below
    auto folder = open_shared_folder(dir, false);
    if (!folder) return;

    std::int64_t previous = read_marker_in(folder->get());
    // Adding one to the maximum would overflow, so it stays. With 5000 stored and the clock at
    // 4000, 5001 is written.
    std::int64_t next = previous == std::numeric_limits<std::int64_t>::max() ? previous : previous + 1;
    std::int64_t value = std::max(now_ms(), next);

    UniqueFd file(::openat(folder->get(), MARKER_NAME,
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file) return;
    (void)write_all(file.get(), std::to_string(value) + "\n");
}

}  // namespace ovrin::signin
