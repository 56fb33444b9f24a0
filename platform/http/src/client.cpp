/*
 * Sends an HTTPS POST through libcurl and splits the wait into two bounded phases: post runs the
 * transfer until the reply head is in, and read_body runs the same transfer to its end. Both use
 * run_until, which drives the request's own multi handle on the calling thread, so nothing is
 * received between the two calls. The callbacks store the status, body and flags in a Transfer
 * that passes to the Reply. Body bytes that arrive along with the head wait there for read_body.
 */
#include "ovrin/http/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

namespace ovrin::http {

namespace {

using Clock = std::chrono::steady_clock;

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The outcome of the first call is kept: after a failure later calls give false without trying
// again.
bool global_init() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

bool is_token_char(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61), while '@' and
    // '[' land just outside the range.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool valid_header(const Header& header) {
    if (header.name.empty() || !std::all_of(header.name.begin(), header.name.end(), [](char c) {
            return is_token_char(static_cast<unsigned char>(c));
        })) {
        return false;
    }
    // Field values may hold visible bytes, spaces and tabs; a line break would start a new
    // header, so it is refused rather than sent.
    return std::none_of(header.value.begin(), header.value.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

// Refuses spaces and control characters but does not look at the scheme; post restricts libcurl to
// https.
bool valid_url(std::string_view url) {
    return !url.empty() && std::none_of(url.begin(), url.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

}  // namespace

// One request in flight: the handles, the received head and the body so far.
struct Transfer {
    // Members are destroyed in reverse order, so the easy handle goes before the multi handle.
    std::unique_ptr<CURLM, MultiCleanup> multi;
    std::unique_ptr<CURL, EasyCleanup> easy;
    std::unique_ptr<curl_slist, SlistFree> headers;
    std::size_t max_body = 0;
    bool head_complete = false;
    long status = 0;
    std::string body;
    bool body_too_large = false;
    std::optional<CURLcode> done;  // set once the transfer has ended

    ~Transfer() {
        // The easy handle must leave the multi handle before either is cleaned up.
        if (multi && easy) curl_multi_remove_handle(multi.get(), easy.get());
    }

    static size_t on_header(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        std::string_view line(data, size * count);
        // libcurl passes one header line per call, and a blank line ends a head. With a 103
        // followed by a 200, the first blank line changes nothing and the second completes the
        // head.
        if (line == "\r\n" || line == "\n") {
            long code = 0;
            curl_easy_getinfo(self->easy.get(), CURLINFO_RESPONSE_CODE, &code);
            // An interim 1xx head is followed by the real one.
            if (code >= 200) {
                self->status = code;
                self->head_complete = true;
            }
        }
        return size * count;
    }

    static size_t on_body(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        size_t length = size * count;
        // A body of exactly max_body bytes still fits. The flag is needed because the abort
        // reaches `done` as a general write error.
        if (self->body.size() + length > self->max_body) {
            self->body_too_large = true;
            return 0;  // aborts the transfer
        }
        self->body.append(data, length);
        return length;
    }

    // Drives the transfer until `ready` holds, it ends, or the deadline passes.
    // Gives false only when the deadline passed first.
    template <class Ready>
    bool run_until(Clock::time_point deadline, Ready ready) {
        for (;;) {
            int running = 0;
            curl_multi_perform(multi.get(), &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
                if (message->msg == CURLMSG_DONE) done = message->data.result;
            }
            // Tested before the deadline, so a transfer that finishes in this round counts even
            // when time has just run out. Once `done` is set, later calls return at once.
            if (ready() || done) return true;
            auto now = Clock::now();
            if (now >= deadline) return false;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            // With under a millisecond left the cast gives 0; raising it to 1 avoids spinning
            // without a wait. The upper bound keeps the value within int.
            int wait_ms = static_cast<int>(std::clamp<long long>(left, 1, 1000));
            curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr);
        }
    }
};

// The members are defined here because destroying the unique_ptr needs the complete Transfer,
// which the header merely declares.
Reply::Reply(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Reply::Reply(Reply&&) noexcept = default;
Reply& Reply::operator=(Reply&&) noexcept = default;
Reply::~Reply() = default;

long Reply::status() const { return transfer_->status; }

Result<std::string, BodyFailure> Reply::read_body(std::chrono::milliseconds limit) {
    Transfer& t = *transfer_;
    // The condition never holds, so this waits for the end of the transfer or the deadline. A
    // timeout leaves the transfer and the bytes so far in place.
    if (!t.run_until(Clock::now() + limit, [] { return false; })) return fail(BodyFailure::TimedOut);
    // Must come before the result code is examined, or an oversized body would be reported as
    // Failed.
    if (t.body_too_large) return fail(BodyFailure::TooLarge);
    if (*t.done != CURLE_OK) {
        return fail(*t.done == CURLE_OPERATION_TIMEDOUT ? BodyFailure::TimedOut : BodyFailure::Failed);
    }
    return std::move(t.body);
}

Result<Client> Client::make(ClientOptions options) {
    if (!global_init()) return fail("the HTTP transport could not be initialised");
    // A throwaway handle: it shows that handles can be made and that libcurl accepts the user
    // agent, so such failures surface here and not at the first post.
    std::unique_ptr<CURL, EasyCleanup> probe(curl_easy_init());
    if (!probe) return fail("the HTTP transport could not be initialised");
    if (!options.user_agent.empty() &&
        curl_easy_setopt(probe.get(), CURLOPT_USERAGENT, options.user_agent.c_str()) != CURLE_OK) {
        return fail("bad user agent");
    }
    if (options.head_timeout <= std::chrono::milliseconds::zero()) return fail("bad head timeout");
    return Client(std::move(options));
}

Result<Reply, SendFailure> Client::post(std::string_view url, const std::vector<Header>& headers,
                                        std::string_view body) const {
    // Taken first, so that checking and setup count towards the head timeout too.
    auto start = Clock::now();
    if (!valid_url(url) || !std::all_of(headers.begin(), headers.end(), valid_header)) {
        return fail(SendFailure::InvalidRequest);
    }
    // On the heap because libcurl keeps this address for its callbacks; it stays the same when
    // ownership moves into the Reply.
    auto t = std::make_unique<Transfer>();
    t->max_body = options_.max_body;
    t->easy.reset(curl_easy_init());
    t->multi.reset(curl_multi_init());
    if (!t->easy || !t->multi) return fail(SendFailure::Failed);

    curl_slist* list = nullptr;
    auto append = [&](const std::string& line) {
        // On failure the old list remains valid and is still held in `list`, so it can be freed.
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr) return false;
        list = grown;
        return true;
    };
    // A name with nothing after the colon makes libcurl leave that header out.
    bool appended = append("Expect:");  // no 100-continue round trip
    for (const Header& header : headers) appended = appended && append(header.name + ": " + header.value);
    // Handed over before the check, so a partly built list is freed as well. libcurl does not copy
    // the list, so it has to live as long as the transfer.
    t->headers.reset(list);
    if (!appended) return fail(SendFailure::Failed);

    CURL* easy = t->easy.get();
    std::string url_text(url);
    // The size must be set before COPYPOSTFIELDS, which copies that many bytes; `body` need not
    // end in a NUL and may contain some.
    bool set = curl_easy_setopt(easy, CURLOPT_URL, url_text.c_str()) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                static_cast<curl_off_t>(body.size())) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.data()) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers.get()) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get()) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get()) == CURLE_OK;
    if (set && !options_.user_agent.empty()) {
        set = curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.user_agent.c_str()) == CURLE_OK;
    }
    if (set && options_.connect_timeout > std::chrono::milliseconds::zero()) {
        set = curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                               static_cast<long>(options_.connect_timeout.count())) == CURLE_OK;
    }
    if (set && !options_.ca_file.empty()) {
        set = curl_easy_setopt(easy, CURLOPT_CAINFO, options_.ca_file.c_str()) == CURLE_OK;
    }
    if (!set) return fail(SendFailure::InvalidRequest);
    if (curl_multi_add_handle(t->multi.get(), easy) != CURLM_OK) return fail(SendFailure::Failed);

    Transfer& transfer = *t;
    if (!transfer.run_until(start + options_.head_timeout, [&] { return transfer.head_complete; })) {
        return fail(SendFailure::TimedOut);
    }
    // A connect timeout, for example, ends the transfer before the head deadline and is still
    // reported as TimedOut.
    if (!transfer.head_complete) {
        // Ended before a head: the transfer failed (or a body was refused during the head phase).
        return fail(*transfer.done == CURLE_OPERATION_TIMEDOUT ? SendFailure::TimedOut
                                                              : SendFailure::Failed);
    }
    // The transfer may already have ended, even with an error after the head; read_body reports
    // that.
    return Reply(std::move(t));
}

}  // namespace ovrin::http
