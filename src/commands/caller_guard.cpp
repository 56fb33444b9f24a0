/*
 * Decides whether a request belongs to the application's own page. is_on_panel_host is the shared
 * address test: sent_by_own_page applies it to the page that made the call, is_own_page to what
 * the window shows now, and admits_own_page needs both.
 */
#include "commands/caller_guard.h"

#include "ovrin/build_settings.h"

namespace ovrin::app {

std::optional<url::Url> panel_address() { return url::Url::parse(settings::PANEL_ADDRESS); }

// Both sides must have a host, so two absent hosts never compare as equal. Ports are not compared.
bool is_on_panel_host(const url::Url& address, const url::Url& panel) {
    return address.scheme() == "https" && address.has_host() && panel.has_host() &&
           address.hostname() == panel.hostname();
}

bool is_own_page(shell::Window& window) {
    auto panel = panel_address();
    auto current = window.current_url();
    if (!current.ok() || !panel) return false;
    return is_on_panel_host(*current, *panel) && window.label() == MAIN_WINDOW_LABEL;
}

bool sent_by_own_page(shell::Window& window, const shell::PageContext& page) {
    if (page.kind != shell::PageContext::Kind::Remote || window.label() != MAIN_WINDOW_LABEL) return false;
    auto panel = panel_address();
    auto origin = url::Url::parse(page.address);
    return panel && origin && is_on_panel_host(*origin, *panel);
}

bool admits_own_page(shell::Window& window, const shell::PageContext& page) {
    return sent_by_own_page(window, page) && is_own_page(window);
}

}  // namespace ovrin::app
