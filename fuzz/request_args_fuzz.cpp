// The command channel's argument reads over any body a page can send: "key\ncontent type\nbody".
// Every typed read either gives a value of its type or an argument-error text naming the
// command and the key, and every request gets exactly one answer that is valid JSON.
#include <string>

#include "fuzz_check.h"
#include "shell_test_fixture.h"

using ovrin::shell::Request;
using ovrin::shell::testing::ShellFixture;

namespace {

template <class R>
void check_read(const R& read, std::string_view key) {
    if (read) return;
    const std::string& error = read.error();
    const std::string prefix = "invalid args `" + std::string(key) + "` for command `fuzz_probe`: ";
    OVRIN_FUZZ_CHECK(error.compare(0, prefix.size(), prefix) == 0, error);
}

void read_all(const Request& request, std::string_view key) {
    check_read(request.string_arg(key), key);
    check_read(request.optional_string_arg(key), key);
    check_read(request.optional_f64_arg(key), key);
    check_read(request.optional_f32_arg(key), key);
    check_read(request.optional_u64_arg(key), key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* fixture = new ShellFixture();  // one main thread record for the whole run
    const auto first = ovrin::fuzz::split_first_line(ovrin::fuzz::as_text(data, size));
    const auto rest = ovrin::fuzz::split_first_line(first.second);
    const std::string_view key = first.first;
    const std::string_view type = first.has_second ? rest.first : "application/json";

    {
        Request request(fixture->request("fuzz_probe", std::string(rest.second), type));
        read_all(request, key);
        for (const char* known : {"text", "lang", "rate", "total", "width", "data"})
            read_all(request, known);
        if (request.optional_string_arg(key).ok()) request.resolve(request.args());
        // Otherwise the request rejects itself as it goes.
    }
    OVRIN_FUZZ_CHECK(fixture->answers.size() == 1, key);
    fixture->answers.clear();
    return 0;
}
