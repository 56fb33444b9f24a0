#include "commands/update/installer_name.h"

#include <gtest/gtest.h>

#include <string>

namespace ovrin::app {
namespace {

TEST(InstallerName, Cleaning) {
    struct Case {
        std::string filename;
        std::optional<std::string> name;  // nothing: "bad installer name"
    };
    const Case cases[] = {
        {"C:\\Users\\Me\\Downloads\\OrbitPad-Setup.EXE", "OrbitPad-Setup.EXE"},
        {"../../etc/../OrbitPad_1.0.deb", "OrbitPad_1.0.deb"},
        {"a/b\\c/final.msi", "final.msi"},
        {"Orbit Pad (2).deb", "OrbitPad2.deb"},
        {"Orbit-Pad 1.0.3.AppImage", "Orbit-Pad1.0.3.AppImage"},
        {"..deb", "deb"},
        {"...x.deb...", "x.deb"},
        {"r\xc3\xa9sum\xc3\xa9.deb", "rsum.deb"},
        {"dir/", std::nullopt},
        {"....", std::nullopt},
        {"()[] ", std::nullopt},
        {"", std::nullopt},
        {std::string(124, 'a') + ".deb", std::string(124, 'a') + ".deb"},
        {std::string(125, 'a') + ".deb", std::nullopt},
        {"../" + std::string(124, 'a') + " .deb", std::string(124, 'a') + ".deb"},
    };
    for (const auto& c : cases) {
        auto cleaned = clean_installer_name(c.filename);
        if (c.name) {
            ASSERT_TRUE(cleaned.ok()) << c.filename << ": " << cleaned.error();
            EXPECT_EQ(*cleaned, *c.name);
        } else {
            ASSERT_FALSE(cleaned.ok()) << c.filename << " gave " << *cleaned;
            EXPECT_EQ(cleaned.error(), "bad installer name");
        }
    }
}

TEST(InstallerName, Kinds) {
    EXPECT_EQ(installer_kind("x.exe"), InstallerKind::Exe);
    EXPECT_EQ(installer_kind("X.MSI"), InstallerKind::Msi);
    EXPECT_EQ(installer_kind("Orbit.AppImage"), InstallerKind::AppImage);
    EXPECT_EQ(installer_kind("o.DeB"), InstallerKind::Deb);
    EXPECT_EQ(installer_kind("deb"), std::nullopt);
    EXPECT_EQ(installer_kind("x.deb.sh"), std::nullopt);
    EXPECT_EQ(installer_kind("x.rpm"), std::nullopt);
}

}  // namespace
}  // namespace ovrin::app
