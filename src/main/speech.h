// The speech commands over the speech dispatcher's client program, found on PATH.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ovrin/result.h"

namespace ovrin::app {

inline constexpr std::size_t LONGEST_SPOKEN_TEXT = 400;  // Unicode scalar values

// "spd-say" when `which spd-say` succeeds, nothing otherwise.
std::optional<std::string> find_tts_backend();

// The rate option's value: rate (1.0 when none) held within 0.1..2.0, as (r - 1) * 100 in
// 32-bit floats, rounded half away from zero and held within -100..100.
int speech_rate_argument(std::optional<float> rate);

// The part of a language tag before its first "-" or "_".
std::string_view speech_language_argument(std::string_view lang);

// The speaking run's arguments, the program's name first; `text` is already cut.
std::vector<std::string> speak_arguments(std::string_view text,
                                         const std::optional<std::string>& lang,
                                         std::optional<float> rate);

// The commands' bodies. They run programs and wait for some: the dispatcher runs them as
// speech jobs (speech_queue.h), never on the main thread.

// Whether native speech is there; the first answer holds for the life of the process.
Result<nlohmann::ordered_json> tts_available();
Result<nlohmann::ordered_json> tts_speak(std::string text, std::optional<std::string> lang,
                                         std::optional<float> rate);
Result<nlohmann::ordered_json> tts_stop();

}  // namespace ovrin::app
