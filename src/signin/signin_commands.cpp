#include "signin/signin_commands.h"

#include "shared_folder.h"
#include "signout_marker.h"
#include "main/caller_guard.h"
#include "signin_context.h"
#include "signin_jobs.h"
#include "signin_log.h"
#include "start_handoff.h"
#include "ovrin/build_settings.h"
#include "ovrin/runtime.h"
#include "ovrin/url.h"
#include "record.h"
#include "signin/signout_watch.h"

namespace ovrin::app {
namespace {

constexpr const char* NOT_OWN_PAGE = "no";
constexpr const char* JOB_LOST = "worker";

Result<shell::Json> as_json(Result<bool> result) {
    if (!result.ok()) return fail(result.error());
    return shell::Json(result.value());
}

Result<shell::Json> guarded_record_job(shell::Window& window, std::function<Result<bool>()> job) {
    if (!is_own_page(window)) return fail(NOT_OWN_PAGE);
    if (!signin::shared_signin_enabled()) return shell::Json(false);
    return as_json(run_signin_job(std::move(job)));
}

}  // namespace

Result<bool> run_signin_job(std::function<Result<bool>()> job) {
    auto result = runtime::run_blocking(std::move(job));
    if (!result) return fail(JOB_LOST);
    return std::move(*result);
}

Result<bool> run_forget_job() {
    if (!signin::shared_signin_enabled()) return false;
    auto dir = signin::shared_signin_dir();
    return run_signin_job([dir] { return signin::signin_forget_job(dir); });
}

Result<shell::Json> ovrin_signin_mint(shell::Window& window, const std::string& access) {
    return guarded_record_job(window, [access] {
        return signin::signin_mint_job(signin::shared_signin_dir(), access);
    });
}

Result<shell::Json> ovrin_signin_share(shell::Window& window, const std::string& ticket) {
    return guarded_record_job(window, [ticket] {
        return signin::signin_adopt_job(signin::shared_signin_dir(), ticket);
    });
}

Result<shell::Json> ovrin_signin_state(shell::Window& window) {
    if (!is_own_page(window)) return fail(NOT_OWN_PAGE);
    bool signed_in = false;
    if (signin::shared_signin_enabled()) {
        auto record = signin::read_shared_record(signin::store_identity());
        signed_in = record.ok() && record.value().has_value();
    }
    return shell::Json{{"signed_in", signed_in}};
}

Result<shell::Json> ovrin_signin_forget() { return as_json(run_forget_job()); }

Result<shell::Json> ovrin_signin_forget_here(shell::Window& window) {
    if (!is_own_page(window)) return fail(NOT_OWN_PAGE);
    auto forgot = run_forget_job();
    if (!forgot.ok()) return fail(forgot.error());

    last_signed_out_at.store(signin::read_signed_out_at(signin::shared_signin_dir()));
    signin::signin_log("forget: this app clears its cookies now");
    (void)window.clear_all_browsing_data();
    if (auto panel = panel_address()) (void)window.navigate(*panel);
    return shell::Json(forgot.value());
}

}  // namespace ovrin::app
