// Test helpers: a scratch folder removed afterwards, scoped environment variables, small
// executable scripts, a base64 writer, and waiting for a file that a started program writes.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace ovrin::app::test_support {

class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp overwrites the six X's in place with the name it creates, so this must be a
        // writable string and is copied to path_ only after the call.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ovrin-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor; the
        // folder then stays behind.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Changes to one variable must be undone in reverse order, as nested scopes do. The name is kept
// as a pointer, so its text must outlive the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // Copied before setenv, which may invalidate the pointer from getenv. An unset variable
        // leaves old_ empty, unlike one set to "", so the destructor can tell unset from restore.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A file that can't be opened reads as an empty string, which lets wait_for_lines poll before the
// file exists.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before write_script goes on to chmod.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline void write_script(const std::filesystem::path& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

inline std::string base64_encode(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // Without the unsigned cast, a byte from 0x80 up could sign-extend and overwrite the
            // bits already in v.
            v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // n input bytes give n + 1 letters, then padding: "f" (0x66) makes v 0x660000, indexes
            // 25 and 32, hence "Zg==".
            out.push_back(k <= n ? alphabet[(v >> (18 - 6 * k)) & 63] : '=');
        }
    }
    return out;
}

// Waits (a few seconds at most) until `path` holds at least `lines` lines; answers its text.
inline std::string wait_for_lines(const std::filesystem::path& path, std::size_t lines) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text;
    do {
        text = read_file(path);
        std::size_t n = 0;
        // Counts newlines, so a last line still being written doesn't count.
        for (const char c : text) n += c == '\n';
        if (n >= lines) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    // After a timeout this is the last text read, possibly short or empty, so the caller must
    // check it.
    return text;
}

}  // namespace ovrin::app::test_support
