#include "commands/update/update_progress.h"

#include <algorithm>
#include <cmath>

namespace ovrin::app {

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return -1;
    const double quotient = static_cast<double>(received) / static_cast<double>(total);
    const double rounded = std::round(quotient * 100.0);
    return static_cast<std::int32_t>(std::min(rounded, 100.0));
}

UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total) {
    return {received, total, progress_percent(received, total)};
}

nlohmann::ordered_json update_progress_payload(const UpdateProgress& progress) {
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["received"] = progress.received;
    payload["total"] = progress.total;
    payload["percent"] = progress.percent;
    return payload;
}

}  // namespace ovrin::app
