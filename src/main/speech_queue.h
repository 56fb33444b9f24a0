// The speech commands run their programs off the main thread, so that waiting for `which` or
// a cancel run never holds the event loop. They run one after another in the order the calls
// came, so a cancel run has always ended before the speaking run after it starts.
#pragma once

#include <functional>

namespace ovrin::app {

// Runs `job` on the blocking pool once every job posted before it has ended. A job that
// throws ends there; the next one runs all the same.
void post_speech_job(std::function<void()> job);

}  // namespace ovrin::app
