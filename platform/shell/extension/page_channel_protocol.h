// What the page extension (web process) and the shell (UI process) say to each other. Plain
// C++: each side includes its own WebKit header, and the two cannot be included together.
#pragma once

#include <cstddef>

namespace ovrin::shell::page_channel {

// One call: (page id, page origin, command, JSON arguments, raw, raw size). With raw set, the
// arguments are the bytes of the one file descriptor sent with the message (a sealed memfd of
// exactly raw size bytes) and the JSON text is empty.
inline constexpr char CALL_MESSAGE[] = "ovrin-call";
inline constexpr char CALL_FORMAT[] = "(tsssbt)";
// Its answer: (ok, JSON body): the answer's value, or the error text as a JSON string.
inline constexpr char ANSWER_MESSAGE[] = "ovrin-answer";
inline constexpr char ANSWER_FORMAT[] = "(bs)";

// Bytes beyond this go over the custom scheme, which refuses them (the largest request body).
inline constexpr std::size_t MAX_SHARED_BYTES = std::size_t{32} << 20;

// The page-facing name of the native side, on the top window only.
inline constexpr char NATIVE_FUNCTION[] = "__OVRIN_SHELL_NATIVE__";

inline constexpr char GONE[] = "the command channel is closed for this document: it is no longer shown";
inline constexpr char RELAXED[] = "the command channel is closed for this document: its domain was relaxed";

}  // namespace ovrin::shell::page_channel
