#include "commands/signin/signin_commands.h"

#include "commands/caller_guard.h"
#include "commands/signin/signout_watch.h"
#include "ovrin/build_settings.h"
#include "ovrin/runtime.h"
#include "ovrin/signin/context.h"
#include "ovrin/signin/jobs.h"
#include "ovrin/signin/log.h"
#include "ovrin/signin/operations.h"
#include "ovrin/signin/record.h"
#include "ovrin/signin/shared_folder.h"
#include "ovrin/url.h"

namespace ovrin::app {
namespace {

// The outcome text of a failure becomes the page's error here, and nowhere before.
Result<shell::Json> as_json(Result<bool, signin::SigninError> result) {
    if (!result.ok()) return fail(signin::outcome_text(result.error()));
    return shell::Json(result.value());
}

Result<shell::Json> record_job(SigninJob job) {
    if (!signin::shared_signin_enabled()) return shell::Json(false);
    return as_json(run_signin_job(std::move(job)));
}

}  // namespace

Result<bool, signin::SigninError> run_signin_job(SigninJob job) {
    auto result = runtime::run_blocking(std::move(job));
    if (!result) return fail(signin::SigninError::Worker);
    return std::move(*result);
}

Result<bool, signin::SigninError> run_forget_job() {
    if (!signin::shared_signin_enabled()) return false;
    auto dir = signin::shared_signin_dir();
    return run_signin_job([dir] { return signin::signin_forget_job(dir); });
}

Result<shell::Json> ovrin_signin_mint(const std::string& access) {
    return record_job([access] {
        return signin::signin_mint_job(signin::shared_signin_dir(), access);
    });
}

Result<shell::Json> ovrin_signin_share(const std::string& ticket) {
    return record_job([ticket] {
        return signin::signin_adopt_job(signin::shared_signin_dir(), ticket);
    });
}

Result<shell::Json> ovrin_signin_state() {
    bool signed_in = false;
    if (signin::shared_signin_enabled()) {
        auto record = signin::read_shared_record(signin::store_identity());
        signed_in = record.ok() && record.value().has_value();
    }
    return shell::Json{{"signed_in", signed_in}};
}

Result<shell::Json> ovrin_signin_forget() { return as_json(run_forget_job()); }

Result<shell::Json> ovrin_signin_forget_here(shell::App& app, shell::Window& window) {
    auto forgot = run_forget_job();
    if (!forgot.ok()) return as_json(std::move(forgot));

    // This app's own sign-out is not one made elsewhere: the watch takes its marker as seen.
    if (auto watcher = app.state<SignoutWatcher>()) {
        watcher->take(signin::read_signed_out_at(signin::shared_signin_dir()));
    }
    signin::signin_log("forget: this app clears its cookies now");
    (void)window.clear_all_browsing_data();
    if (auto panel = panel_address()) (void)window.navigate(*panel);
    return shell::Json(forgot.value());
}

}  // namespace ovrin::app
