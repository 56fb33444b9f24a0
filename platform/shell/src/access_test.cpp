/*
 * Tests how a command request is admitted or refused: first the label patterns alone, then the
 * whole decision over an access table, then the text of a refusal. The table tests share a fixture
 * that builds a fresh table for each of them and sends requests through one helper. Admitted
 * entries are compared by address, so the results must point into the fixture's own table, in
 * table order.
 */
#include "ovrin/shell/access.h"

#include <gtest/gtest.h>

namespace ovrin::shell {
namespace {

// For patterns expected to compile. Malformed ones go to LabelPattern::compile directly, where the
// error can be examined.
LabelPattern label(std::string_view text) { return LabelPattern::compile(text).value(); }

TEST(MatchLabel, WholeLabelCaseSensitiveWildcards) {
    struct Case {
        const char* pattern;
        const char* label;
        bool matches;
    };
    // A match has to use up both the label and the pattern, which is why "main" refuses "main2"
    // and "xmain". "a*b*c" against "abcbc" needs the backtracking: "c" first matches at index 2
    // with label left over, so the second "*" takes in more until "c" matches at index 4, the end.
    // In "[]]" the first "]" is a member and the second closes the class.
    const Case cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "xmain", false},
        {"main", "", false},
        {"ovrin-battle-*", "ovrin-battle-", true},  // the empty run
        {"ovrin-battle-*", "ovrin-battle-7", true},
        {"ovrin-battle-*", "ovrin-battle", false},
        {"ovrin-battle-*", "Ovrin-battle-1", false},
        {"private-*", "private-a-b-c", true},
        {"private-*", "private", false},
        {"*", "", true},
        {"*", "anything", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "abcbc", true},
        {"a*b*c", "acb", false},
        {"*-x", "a-x-x", true},
        {"?", "é", true},  // one character, not one byte
        {"?", "ab", false},
        {"w?n", "win", true},
        {"[abc]x", "bx", true},
        {"[abc]x", "dx", false},
        {"[a-c]", "b", true},
        {"[!a-c]", "b", false},
        {"[^a-c]", "d", true},
        {"[]]", "]", true},
        {"**", "a", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(match_label(label(c.pattern), c.label), c.matches) << c.pattern << " vs " << c.label;
}

TEST(MatchLabel, PathologicalPatternStaysFast) {
    // The eight "a" tokens take the first eight letters, then the last "*" absorbs the other 1992
    // one by one in search of "b". Trying out each way to split the letters between the stars
    // would not finish in reasonable time. There is no timer; a slow matcher shows as a test that
    // hangs.
    const std::string text(2000, 'a');
    EXPECT_FALSE(match_label(label("*a*a*a*a*a*a*a*a*b"), text));
}

TEST(LabelPattern, MalformedClassesAreErrors) {
    // "[abc" and "x[" are never closed. In "[!]" the "]" counts as a member because it follows the
    // negation, so that class is unclosed too. "[z-a]" is a range whose end lies before its start.
    for (const char* bad : {"[abc", "x[", "[!]", "[z-a]"}) EXPECT_FALSE(LabelPattern::compile(bad).ok()) << bad;
    // A pattern made by hand without compile() still matches by its text.
    EXPECT_TRUE(match_label(LabelPattern{"main-*", nullptr}, "main-2"));
}

// Holds a table with a key for each way an entry can admit a request: by window label, by webview
// label, for local pages and for remote ones.
class CheckAccess : public ::testing::Test {
protected:
    // Runs before each test, so a test may change the table without affecting the others.
    void SetUp() override {
        AccessEntry local;
        // With no remote pattern set, this entry admits local pages only.
        local.window_patterns = {label("main"), label("ovrin-battle-*")};
        // Copied before a remote pattern is set, so it shares the window labels but admits remote
        // pages only.
        AccessEntry remote = local;
        remote.remote = RemotePattern::compile("https://play.ovrin.example").value();
        AccessEntry any_subdomain = local;
        any_subdomain.remote = RemotePattern::compile("https://*.ovrin.example").value();
        AccessEntry by_webview;
        // No window patterns here, so the window label cannot admit a request through this entry.
        by_webview.webview_patterns = {label("tool-view")};
        by_webview.remote = RemotePattern::compile("https://tools.example").value();

        // The position in this vector is the order in which admitted entries are returned; the
        // tests refer to them as entries 0, 1 and 2.
        table.allowed["ovrin_window_ctl"] = {local, remote, any_subdomain};
        table.allowed["plugin:window|title"] = {local};
        table.allowed["tools_cmd"] = {by_webview};
        AccessEntry local_webview;
        local_webview.webview_patterns = {label("tool-view")};
        table.allowed["either_label"] = {local_webview, local};
        table.allowed["blocked"] = {local};
        // The key is allowed and denied at once. check_access looks for it among the denied keys
        // first and refuses on the key alone, without reading the denied entries.
        table.denied["blocked"] = {local};
    }

    std::optional<std::vector<const AccessEntry*>> check(std::string_view key, std::string_view window,
                                                         const PageContext& page, std::string_view webview = "") {
        // Without a webview label, the window label stands in for it, so both are the same unless
        // a test passes its own.
        return check_access(table, key, window, webview.empty() ? window : webview, page);
    }

    // The returned pointers lead into table.allowed, so a test must not alter those entries while
    // it still compares results.
    AccessTable table;
};

TEST_F(CheckAccess, AdmitsByWindowLabelAndPageContextInTableOrder) {
    // A reference, not a copy: the addresses of these elements are what check_access returns.
    const auto& entries = table.allowed.at("ovrin_window_ctl");
    // The address fits both the exact pattern and the sub-domain one, so two entries come back;
    // the local entry is passed over because the page is remote.
    auto panel = check("ovrin_window_ctl", "main", PageContext::remote("https://play.ovrin.example"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(*panel, (std::vector<const AccessEntry*>{&entries[1], &entries[2]}));

    // "*." spans more than one level here, and the path, query and fragment do not stand in the
    // way. The exact pattern for "play" does not fit this host.
    auto sub = check("ovrin_window_ctl", "ovrin-battle-3", PageContext::remote("https://x.y.ovrin.example/p?q#h"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(*sub, (std::vector<const AccessEntry*>{&entries[2]}));

    auto local = check("ovrin_window_ctl", "main", PageContext::local());
    ASSERT_TRUE(local);
    EXPECT_EQ(*local, (std::vector<const AccessEntry*>{&entries[0]}));
}

TEST_F(CheckAccess, Refusals) {
    struct Case {
        const char* key;
        const char* window;
        PageContext page;
    };
    // Each row departs from an admitted request in one respect, so a refusal points to one rule. A
    // scheme or port other than the pattern's is enough, and an address that does not parse fits
    // no remote pattern.
    const Case cases[] = {
        {"ovrin_window_ctl", "ovrin-game", PageContext::local()},                        // label not admitted
        {"ovrin_window_ctl", "Main", PageContext::local()},                              // case matters
        {"ovrin_window_ctl", "main", PageContext::remote("https://evil.example")},       // origin outside
        {"ovrin_window_ctl", "main", PageContext::remote("http://play.ovrin.example")},  // http
        {"ovrin_window_ctl", "main", PageContext::remote("https://play.ovrin.example:8443")},
        {"ovrin_window_ctl", "main", PageContext::remote("https://ovrin.example")},      // no sub-domain
        {"ovrin_window_ctl", "main", PageContext::remote("not an address")},             // no URL
        {"plugin:window|title", "main", PageContext::remote("https://play.ovrin.example")},  // Local only
        {"plugin:window|close", "main", PageContext::local()},                           // key not listed
        {"OVRIN_WINDOW_CTL", "main", PageContext::local()},                              // keys are exact
        {"blocked", "main", PageContext::local()},                                       // denied wins
    };
    for (const auto& c : cases) EXPECT_FALSE(check(c.key, c.window, c.page)) << c.key << " " << c.window;
}

TEST_F(CheckAccess, WebviewPatternsAdmitOnTheirOwn) {
    EXPECT_TRUE(check("tools_cmd", "other-window", PageContext::remote("https://tools.example"), "tool-view"));
    // The window label is the same as above; only the webview label changed, so the admission came
    // from that one.
    EXPECT_FALSE(check("tools_cmd", "other-window", PageContext::remote("https://tools.example"), "else"));
    // Each entry reads the label its patterns are for, whichever entry read a label first.
    const auto& entries = table.allowed.at("either_label");
    // The first entry reads the webview label "else" and fails, then the second reads the window
    // label "main". If both labels shared one cached decoding, the second entry would see "else"
    // and refuse.
    auto by_window = check("either_label", "main", PageContext::local(), "else");
    ASSERT_TRUE(by_window);
    EXPECT_EQ(*by_window, (std::vector<const AccessEntry*>{&entries[1]}));
    // The reverse case: the webview label admits through the first entry, and the window label
    // fits no pattern of the second.
    auto by_webview = check("either_label", "other-window", PageContext::local(), "tool-view");
    ASSERT_TRUE(by_webview);
    EXPECT_EQ(*by_webview, (std::vector<const AccessEntry*>{&entries[0]}));
}

TEST_F(CheckAccess, AppCommandsSkipTheTableOnlyWhenItSaysSo) {
    // The table checks app commands unless told otherwise, so a key it does not list is refused.
    EXPECT_FALSE(check("unlisted_app_command", "main", PageContext::local()));
    table.checks_app_commands = false;
    // Admitted without a lookup: the optional holds an empty vector, which still tests true.
    // Admission is therefore read from the optional, not from the number of entries.
    EXPECT_TRUE(check("unlisted_app_command", "main", PageContext::local()));
    EXPECT_FALSE(check("plugin:window|close", "main", PageContext::local()));  // core keys always checked
}

TEST(RefusalText, NamesTheKeyAsSent) {
    // The key passes through error_echo on its way into the message, and this one comes out
    // unchanged.
    EXPECT_EQ(refusal_text("plugin:window|close"), "Command plugin:window|close not allowed by ACL");
}

}  // namespace
}  // namespace ovrin::shell
