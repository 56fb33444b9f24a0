// Test helper: collects what the process writes to standard error (file descriptor 2) while
// it lives.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace ovrin::testing {

class StderrCapture {
public:
    StderrCapture() {
        // Text buffered earlier goes to the real standard error and not into the file.
        std::fflush(stderr);
        char pattern[] = "/tmp/ovrin-stderr.XXXXXX";
        file_ = ::mkstemp(pattern);
        path_ = pattern;
        // A duplicate keeps the old target open, because dup2 closes descriptor 2 before reusing
        // it.
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_, STDERR_FILENO);
    }
    ~StderrCapture() {
        restore();
        ::close(file_);
        ::unlink(path_.c_str());
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far.
    std::string text() const {
        std::string out;
        char buffer[4096];
        ssize_t n;
        off_t offset = 0;
        // Descriptor 2 shares its file position with file_. pread leaves that position alone,
        // whereas a plain read would move the place where the next write lands.
        while ((n = ::pread(file_, buffer, sizeof(buffer), offset)) > 0) {
            out.append(buffer, static_cast<size_t>(n));
            offset += n;
        }
        return out;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    int file_ = -1;
    int saved_ = -1;
    std::string path_;
};

}  // namespace ovrin::testing
