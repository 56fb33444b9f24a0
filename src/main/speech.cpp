#include "main/speech.h"

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include "main/child_process.h"
#include "main/utf8_text.h"

namespace ovrin::app {
namespace {

constexpr const char* SPEECH_PROGRAM = "spd-say";

// Once found, the speech program is remembered, so that each speak or stop does not run
// `which` again; while it is missing every call looks afresh, so that a program installed
// while the shell runs is found at once.
std::atomic<bool> program_found = false;

bool speech_program_present() {
    if (program_found) return true;
    program_found = find_tts_backend().has_value();
    return program_found;
}

// Cuts off whatever is being spoken; how that goes does not matter to the caller.
void cancel_speech() {
    (void)run_child({SPEECH_PROGRAM, "-C"}, {.search_path = true});
}

std::int32_t saturating_round(float v) {
    if (std::isnan(v)) return 0;
    const float r = std::round(v);
    if (r <= static_cast<float>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (r >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(r);
}

}  // namespace

std::optional<std::string> find_tts_backend() {
    const auto status = run_child({"which", SPEECH_PROGRAM}, {.search_path = true, .quiet = true});
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return SPEECH_PROGRAM;
    return std::nullopt;
}

int speech_rate_argument(std::optional<float> rate) {
    float r = rate.value_or(1.0f);
    if (r < 0.1f) r = 0.1f;
    if (r > 2.0f) r = 2.0f;
    const float v = (r - 1.0f) * 100.0f;
    return std::clamp<std::int32_t>(saturating_round(v), -100, 100);
}

std::string_view speech_language_argument(std::string_view lang) {
    return lang.substr(0, lang.find_first_of("-_"));
}

std::vector<std::string> speak_arguments(std::string_view text,
                                         const std::optional<std::string>& lang,
                                         std::optional<float> rate) {
    std::vector<std::string> args{SPEECH_PROGRAM, "-r", std::to_string(speech_rate_argument(rate))};
    if (lang) {
        args.emplace_back("-l");
        args.emplace_back(speech_language_argument(*lang));
    }
    args.emplace_back("--");  // the text stays text even when it begins with a minus sign
    args.emplace_back(text);
    return args;
}

Result<nlohmann::ordered_json> tts_available() {
    // The speech commands run one at a time (see speech_queue.h), so the cache needs no lock.
    static bool probed = false;
    static bool present = false;
    if (!probed) {
        present = speech_program_present();
        probed = true;
    }
    return nlohmann::ordered_json(present);
}

Result<nlohmann::ordered_json> tts_speak(std::string text, std::optional<std::string> lang,
                                         std::optional<float> rate) {
    if (!speech_program_present()) return fail("no tts backend");
    const std::string_view spoken = utf8_prefix(text, LONGEST_SPOKEN_TEXT);
    if (utf8_is_blank(spoken)) return nlohmann::ordered_json(nullptr);
    cancel_speech();
    auto started = start_detached_child(speak_arguments(spoken, lang, rate),
                                        {.search_path = true, .quiet = true});
    if (!started) {
        // Gone since it was found: answer as for a missing program, and look afresh next time.
        if (!find_tts_backend()) {
            program_found = false;
            return fail("no tts backend");
        }
        return fail(started.error());
    }
    return nlohmann::ordered_json(nullptr);
}

Result<nlohmann::ordered_json> tts_stop() {
    if (speech_program_present()) cancel_speech();
    return nlohmann::ordered_json(nullptr);
}

}  // namespace ovrin::app
