/*
 * Pins the exact text of the window prefixes and checks that the injected script is the prefix
 * followed at once by the bridge script. It also looks inside the bridge script for the configured
 * domain and for text that must not be there.
 */
#include <string>

#include <gtest/gtest.h>

#include "ovrin/bridge.h"
#include "ovrin/build_settings.h"

namespace ovrin::bridge {
namespace {

constexpr std::string_view PANEL =
    "https://play.ovrin.example/app/orbit-pad?standalone=1&sv=1.0.0.3";

TEST(WindowPrefix, MainWindowSetsStartAddressAndBootLanguage) {
    EXPECT_EQ(main_window_prefix(PANEL, "fa"),
              "window.__OV_PANEL_URL=\"https://play.ovrin.example/app/"
              "orbit-pad?standalone=1&sv=1.0.0.3\";\n"
              "window.__OV_BOOT_LANG=\"fa\";\n");
    // A quote inside the address comes out as \" and does not end the literal. An empty language
    // still gives an assignment, so the global is set to "" and not left undefined.
    EXPECT_EQ(main_window_prefix("https://h/a\"b", ""),
              "window.__OV_PANEL_URL=\"https://h/a\\\"b\";\nwindow.__OV_BOOT_LANG=\"\";\n");
}

TEST(WindowPrefix, FurtherWindowSetsOnlyThePanelAddress) {
    EXPECT_EQ(further_window_prefix(PANEL),
              "window.__OV_PANEL_URL=\"https://play.ovrin.example/app/"
              "orbit-pad?standalone=1&sv=1.0.0.3\";\n");
}

TEST(InjectedScript, ScriptFollowsThePrefixDirectly) {
    const std::string prefix = further_window_prefix(PANEL);
    const std::string script = injected_script(prefix);
    // A fatal check, because the substr below throws if the script is shorter than the prefix.
    ASSERT_EQ(script.substr(0, prefix.size()), prefix);
    EXPECT_EQ(script.substr(prefix.size()), desktop_bridge_script());
}

TEST(DesktopBridgeScript, CarriesTheMakersDomain) {
    const std::string_view script = desktop_bridge_script();
    const std::string domain_literal = "\"" + std::string(settings::MAKER_DOMAIN) + "\"";
    EXPECT_NE(script.find("var MAKER_DOMAIN = " + domain_literal + ";"), std::string_view::npos);
    EXPECT_EQ(script.find("@OVRIN_"), std::string_view::npos);
    // A NUL would cut the script short wherever it is passed on as a C string.
    EXPECT_EQ(script.find('\0'), std::string_view::npos);
}

}  // namespace
}  // namespace ovrin::bridge
