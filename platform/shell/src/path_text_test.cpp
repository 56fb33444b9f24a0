#include "path_text.h"

#include <gtest/gtest.h>

namespace ovrin::shell::detail {
namespace {

TEST(PathText, Normalize) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "."},           {".", "."},         {"/", "/"},          {"//a//b/", "/a/b/"},
        {"/a/./b/../c", "/a/c"}, {"/../..", "/"},  {"a/../..", ".."},   {"../a/..", ".."},
        {"./", "./"},        {"a/b/../../", "./"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(normalize_path(in), out) << in;
}

TEST(PathText, JoinResolveAndParts) {
    EXPECT_EQ(join_paths({"/a", "b/", "../c"}), "/a/c");
    EXPECT_EQ(join_paths({}), ".");
    EXPECT_EQ(resolve_paths("/home/u", {"x", "/etc", "y"}), "/etc/y");
    EXPECT_EQ(resolve_paths("/home/u", {"x/"}), "/home/u/x");
    EXPECT_EQ(resolve_paths("/home/u", {}), "/home/u");
    const std::tuple<const char*, const char*, const char*> parts[] = {
        // path, dirname, basename
        {"/a/b.txt", "/a", "b.txt"}, {"/a/b/", "/a", "b"}, {"b", ".", "b"}, {"/", "/", "/"}, {"//x", "/", "x"},
    };
    for (auto [path, dir, base] : parts) {
        EXPECT_EQ(dirname_of(path), dir) << path;
        EXPECT_EQ(basename_of(path), base) << path;
    }
    EXPECT_EQ(basename_of("/a/page.html", ".html"), "page");
    EXPECT_EQ(extension_of("/a/page.tar.gz"), "gz");
    EXPECT_EQ(extension_of("/a/.profile"), std::nullopt);
    EXPECT_EQ(extension_of("/a/dir.d/file"), std::nullopt);
}

}  // namespace
}  // namespace ovrin::shell::detail
