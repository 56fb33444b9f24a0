// Whether a request comes from the application's own page: window `main` showing an https page
// on the panel's host.
#pragma once

#include <optional>

#include "ovrin/shell/shell.h"
#include "ovrin/url.h"

namespace ovrin::app {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// The refusals of the commands reserved for the application's own page.
inline constexpr const char* GATE_NOT_OWN_PAGE = "gate: not the application's own page";
inline constexpr const char* READY_NOT_OWN_PAGE = "ready: not the application's own page";
inline constexpr const char* UPDATE_NOT_OWN_PAGE = "update: not the application's own page";
inline constexpr const char* SIGNIN_NOT_OWN_PAGE = "no";

// PANEL_ADDRESS, parsed afresh (it is a compiled-in text that must parse).
std::optional<url::Url> panel_address();

// An https address whose host is the panel address's host.
bool is_on_panel_host(const url::Url& address, const url::Url& panel);

bool is_own_page(shell::Window& window);

// Whether the page that sent a request was the application's own: an https page on the panel's
// host in window `main`. A call is judged by the page that made it, so a page that navigates
// away with calls in flight never lends them the next page's standing.
bool sent_by_own_page(shell::Window& window, const shell::PageContext& page);

// The own-page rule of the commands reserved for the application's own page: the page that
// sent the call was the own page, and the window still shows it.
bool admits_own_page(shell::Window& window, const shell::PageContext& page);

}  // namespace ovrin::app
