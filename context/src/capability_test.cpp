/*
 * Resolves the application's capability against the full catalogue and checks both the table's
 * contents and the requests it admits. The ResolvedTable tests share one table, built once for the
 * suite and only read. Admission is checked by entry position, not just yes or no, so a request
 * let in by the wrong pattern also fails. The plain Capability tests check the declaration itself
 * and how denials and bad input resolve.
 */
#include "ovrin/context/capability.h"

#include <gtest/gtest.h>

#include <set>

#include "ovrin/build_settings.h"
#include "ovrin/context/permission_catalogue.h"
#include "ovrin/shell/testing/manifest_checks.h"

namespace ovrin::context {
namespace {

using shell::AccessEntry;
using shell::AccessTable;
using shell::PageContext;

// Formed from WEB_HOST, while the capability uses SIGNIN_BASE_URL. The checks on the remote
// patterns pass only if both settings give the same origin.
const std::string PLATFORM = "https://" + std::string(settings::WEB_HOST);
const std::string SIBLING = std::string(settings::SIBLING_SERVICE_ORIGIN);
const std::string MAKER = std::string(settings::MAKER_DOMAIN);

class ResolvedTable : public testing::Test {
protected:
    // Runs once before the suite's first test, since the table is costly to no one who only reads
    // it; a test that changed it would affect the others.
    static void SetUpTestSuite() {
        auto resolved = resolve_access_table(app_capability(), permission_catalogue());
        ASSERT_TRUE(resolved.ok()) << resolved.error();
        table_ = new AccessTable(std::move(resolved.value()));
    }
    static void TearDownTestSuite() {
        delete table_;
        table_ = nullptr;
    }

    // The positions (0 to 3) of the entries that admit the request; empty when refused.
    static std::vector<std::size_t> admitted(const std::string& key, const std::string& window,
                                             const PageContext& page) {
        // The same label is passed for both label arguments.
        auto entries = shell::check_access(*table_, key, window, window, page);
        std::vector<std::size_t> positions;
        if (!entries) return positions;
        // An admission with no entries would otherwise return the same empty list as a refusal.
        EXPECT_FALSE(entries->empty()) << "admitted without an entry: " << key;
        const std::vector<AccessEntry>& list = table_->allowed.at(key);
        for (const AccessEntry* entry : *entries) {
            // The returned entries point into the table's own list for the key, so the distance
            // from its start is the position: 0 for Local, 1 for the platform, 2 for the sibling
            // service and 3 for the wildcard under the maker's domain.
            positions.push_back(static_cast<std::size_t>(entry - list.data()));
        }
        return positions;
    }

    static inline AccessTable* table_ = nullptr;
};

// The keys themselves, compared whole: the application's 20 names and the 92 of the core
// default sets, each under "plugin:" and its module.
TEST_F(ResolvedTable, HasExactlyTheNamedKeys) {
    // Written out by hand and not taken from the command registry, so a command added or renamed
    // there shows up as a difference.
    std::set<std::string> want = {
        "veyd_devtools", "veyd_private_window", "veyd_set_options", "ovrin_app_ready", "ovrin_gate_open",
        "ovrin_gate_show", "ovrin_open_app_window", "ovrin_open_window", "ovrin_signin_forget",
        "ovrin_signin_forget_here", "ovrin_signin_mint", "ovrin_signin_share", "ovrin_signin_state",
        "ovrin_update_begin", "ovrin_update_chunk", "ovrin_update_install", "ovrin_window_ctl", "tts_available",
        "tts_speak", "tts_stop"};
    for (const auto& module : shell::test_support::expected_core_commands())
        for (const auto& command : module.default_set) want.insert("plugin:" + std::string(module.module) + "|" + command);
    std::set<std::string> keys;
    for (const auto& [key, entries] : table_->allowed) keys.insert(key);
    // A set drops duplicates, so a size of 112 also shows that the 20 and the 92 names are all
    // distinct.
    EXPECT_EQ(want.size(), 112u);
    EXPECT_EQ(keys, want);
}

TEST_F(ResolvedTable, HasTheAllowedKeysWithTheSameFourEntries) {
    EXPECT_EQ(table_->allowed.size(), 112u);
    // The capability contains no deny- reference, so nothing may be denied.
    EXPECT_TRUE(table_->denied.empty());
    EXPECT_TRUE(table_->scope_store.empty());
    EXPECT_TRUE(table_->module_scopes.empty());
    EXPECT_TRUE(table_->checks_app_commands);

    std::size_t app_keys = 0;
    for (const auto& [key, entries] : table_->allowed) {
        // Core keys start with "plugin:" and the application's own are bare names, which is how
        // the two are told apart.
        if (!key.starts_with("plugin:")) ++app_keys;
        // Fatal, because the loop below indexes entries 0 to 3.
        ASSERT_EQ(entries.size(), 4u) << key;
        EXPECT_FALSE(entries[0].remote) << key;
        const std::string remotes[] = {PLATFORM, SIBLING, "https://*." + MAKER};
        for (std::size_t i = 0; i < 4; ++i) {
            const AccessEntry& entry = entries[i];
            std::vector<std::string> windows;
            for (const auto& pattern : entry.window_patterns) windows.push_back(pattern.text);
            EXPECT_EQ(windows, (std::vector<std::string>{"main", "ovrin-battle-*", "private-*"}));
            EXPECT_TRUE(entry.webview_patterns.empty());
            EXPECT_FALSE(entry.scope_ref);
            if (i > 0) {
                ASSERT_TRUE(entry.remote) << key;
                // Entry 0 is Local, so entry i belongs to remote pattern i - 1: entry 3 is checked
                // against remotes[2], the wildcard.
                EXPECT_EQ(entry.remote->text, remotes[i - 1]);
                // Compiled once at the build and shared by every key.
                EXPECT_EQ(entry.remote->compiled,
                          table_->allowed.begin()->second[i].remote->compiled);
            }
        }
    }
    EXPECT_EQ(app_keys, 20u);
    // Checks the other direction: every command in the registry has a key.
    for (std::string_view command : app_commands()) {
        EXPECT_TRUE(table_->allowed.count(command)) << command;
    }
}

TEST_F(ResolvedTable, AdmitsByWindowLabelAndPage) {
    const PageContext panel = PageContext::remote(PLATFORM);
    const PageContext sibling = PageContext::remote(SIBLING);
    // A host with no pattern of its own, so only the wildcard can admit it.
    const PageContext sub = PageContext::remote("https://games." + MAKER);
    using Positions = std::vector<std::size_t>;
    struct Case {
        const char* key;
        const char* window;
        PageContext page;
        Positions expected;
    };
    // The platform page expects {1, 3} because its host also lies under the maker's domain: its
    // own pattern and the wildcard both match. The sibling gives {2, 3} for the same reason. Path,
    // query and fragment do not change the outcome, but another scheme or port does. The label
    // "ovrin-battle-" is admitted because the star also matches nothing, while "ovrin-battle"
    // lacks the dash and is refused.
    const Case cases[] = {
        {"ovrin_window_ctl", "main", panel, {1, 3}},
        {"ovrin_window_ctl",
         "main",
         PageContext::remote(PLATFORM + "/app/orbit-pad?x=1#y"),
         {1, 3}},
        {"ovrin_signin_state", "main", sibling, {2, 3}},
        {"tts_speak", "ovrin-battle-", sub, {3}},
        {"tts_speak", "ovrin-battle-7", sub, {3}},
        {"tts_speak", "private-x", sub, {3}},
        {"plugin:app|version", "private-", panel, {1, 3}},
        // Labels are matched whole and case-sensitively.
        {"tts_available", "ovrin-game", panel, {}},
        {"tts_available", "Main", panel, {}},
        {"tts_available", "private", panel, {}},
        {"tts_available", "ovrin-battle", panel, {}},
        {"tts_available", "main ", panel, {}},
        // Pages outside the admitted origins.
        {"ovrin_window_ctl",
         "main",
         PageContext::remote("http://" + std::string(settings::WEB_HOST)),
         {}},
        {"ovrin_window_ctl", "main", PageContext::remote(PLATFORM + ":8443"), {}},
        {"ovrin_window_ctl", "main", PageContext::remote("https://" + MAKER), {}},
        {"ovrin_window_ctl", "main", PageContext::remote("https://" + MAKER + ".evil.test"), {}},
        {"ovrin_window_ctl", "main", PageContext::remote("https://evil" + MAKER), {}},
        {"ovrin_window_ctl", "main", PageContext::remote("https://evil.test/." + MAKER), {}},
        {"ovrin_window_ctl", "main", PageContext::remote("https://evil.test?." + MAKER), {}},
        {"ovrin_window_ctl", "main", PageContext::remote("https://elsewhere.test"), {}},
        {"ovrin_window_ctl", "main", PageContext::remote("wss://x." + MAKER), {}},
        {"ovrin_window_ctl", "main", PageContext::remote("null"), {}},
        {"ovrin_window_ctl", "main", PageContext::remote(""), {}},
        // Two labels below the maker's domain: the wildcard pattern alone.
        {"ovrin_window_ctl", "main", PageContext::remote("https://x.y." + MAKER), {3}},
        // The embedded pages are Local: entry 1 only.
        {"ovrin_window_ctl", "main", PageContext::local(), {0}},
        {"ovrin_window_ctl", "ovrin-game", PageContext::local(), {}},
        // Keys the table does not list, whatever the window and page.
        {"plugin:window|set_size", "main", panel, {}},
        {"plugin:window|set_size", "main", PageContext::local(), {}},
        {"plugin:window|close", "main", panel, {}},
        {"plugin:window|close", "private-x", PageContext::local(), {}},
        {"plugin:webview|create_webview_window", "main", panel, {}},
        {"ovrin_made_up", "main", panel, {}},
        {"OVRIN_WINDOW_CTL", "main", panel, {}},
        {"plugin:window|Title", "main", panel, {}},
        // Granted without a handler, and the tray module the shell is built without: the
        // table admits them and the channel answers after it.
        {"veyd_devtools", "main", panel, {1, 3}},
        {"veyd_private_window", "main", PageContext::local(), {0}},
        {"veyd_set_options", "private-x", sub, {3}},
        {"plugin:tray|new", "main", panel, {1, 3}},
    };
    for (const Case& c : cases) {
        // A refusal is the empty list, so one comparison covers both outcomes.
        EXPECT_EQ(admitted(c.key, c.window, c.page), c.expected)
            << c.key << " in " << c.window << " from "
            << (c.page.kind == PageContext::Kind::Local ? "Local" : c.page.address);
    }
}

TEST_F(ResolvedTable, AdmitsEveryKeyFromTheEmbeddedPageInMainAndNoneInOtherWindows) {
    for (const auto& [key, entries] : table_->allowed) {
        // Entry 0 alone: the remote entries do not match a Local page.
        EXPECT_EQ(admitted(key, "main", PageContext::local()), std::vector<std::size_t>{0}) << key;
        // The platform page is an admitted origin, so the refusal here comes from the label, which
        // matches none of the three window patterns.
        EXPECT_TRUE(admitted(key, "ovrin-game", PageContext::remote(PLATFORM)).empty()) << key;
    }
}

TEST(Capability, IsTheDeclaredData) {
    const Capability capability = app_capability();
    EXPECT_EQ(capability.windows,
              (std::vector<std::string>{"main", "ovrin-battle-*", "private-*"}));
    EXPECT_TRUE(capability.webviews.empty());
    EXPECT_TRUE(capability.local);
    EXPECT_EQ(capability.remote_urls,
              (std::vector<std::string>{std::string(settings::SIGNIN_BASE_URL), SIBLING,
                                        "https://*." + MAKER}));
    // One reference for each of the 20 commands, and "core:default".
    EXPECT_EQ(capability.permissions.size(), 21u);
    EXPECT_EQ(capability.permissions.back(), "core:default");
    for (const std::string& permission : capability.permissions) {
        EXPECT_FALSE(permission.starts_with("deny-")) << permission;
    }
}

TEST(Capability, ResolvesDenialsAndFailsOnBadPatterns) {
    Capability capability = app_capability();
    // The command is now both allowed and denied. The request below comes from an admitted window
    // and page, so its refusal shows that the denial wins.
    capability.permissions.push_back("deny-tts-speak");
    auto table = resolve_access_table(capability, permission_catalogue());
    ASSERT_TRUE(table.ok()) << table.error();
    ASSERT_TRUE(table->denied.count("tts_speak"));
    EXPECT_FALSE(shell::check_access(*table, "tts_speak", "main", "main", PageContext::local()));

    // Starts again from the declared capability, so that the bad pattern is the only possible
    // cause of the failure.
    capability = app_capability();
    capability.remote_urls.push_back("https://(unclosed");
    EXPECT_FALSE(resolve_access_table(capability, permission_catalogue()).ok());

    capability = app_capability();
    // Correct in form but in no manifest, so the grant fails to resolve; it is not skipped.
    capability.permissions.push_back("allow-unheard-of");
    EXPECT_FALSE(resolve_access_table(capability, permission_catalogue()).ok());
}

}  // namespace
}  // namespace ovrin::context
