// The payload of "ovrin://update-progress": bytes received, the announced total and a percent.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace ovrin::app {

inline constexpr const char* UPDATE_PROGRESS_EVENT = "ovrin://update-progress";

struct UpdateProgress {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    std::int32_t percent = -1;
};

// -1 without an announced total; otherwise received / total * 100 in doubles, rounded half away
// from zero and held at 100 when more arrived than was announced.
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);

UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total);

// The keys in the order the pages read them: received, total, percent.
nlohmann::ordered_json update_progress_payload(const UpdateProgress& progress);

}  // namespace ovrin::app
