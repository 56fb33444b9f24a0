// The URL pattern's linear-time matcher against the regular expression that the URL Pattern
// standard builds from the same parts: for every part list and component text they must agree.
// Parts and texts are drawn from a small alphabet, so that the two meet on every shape. The
// reference runs on libstdc++'s breadth-first executor: its backtracking one takes exponential
// time on nested repeats such as "((?:.*)*)".
#include <fuzzer/FuzzedDataProvider.h>

#include <regex>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "pattern_matcher.h"

using ovrin::url::detail::Part;
using ovrin::url::detail::PartMatcher;
using ovrin::url::detail::PatternOptions;

namespace {

std::string small_text(FuzzedDataProvider& in, std::size_t max) {
    static constexpr char kAlphabet[] = {'a', 'b', '/', '.'};
    std::string out(in.ConsumeIntegralInRange<std::size_t>(0, max), 'a');
    for (char& c : out) c = kAlphabet[in.ConsumeIntegralInRange<int>(0, 3)];
    return out;
}

Part make_part(FuzzedDataProvider& in) {
    Part part;
    part.type = in.PickValueInArray(
        {Part::Type::FixedText, Part::Type::SegmentWildcard, Part::Type::FullWildcard});
    part.modifier = in.PickValueInArray({Part::Modifier::None, Part::Modifier::Optional,
                                         Part::Modifier::ZeroOrMore, Part::Modifier::OneOrMore});
    if (part.type == Part::Type::FixedText) {
        part.value = small_text(in, 3);
    } else {
        part.name = "g";
        part.prefix = small_text(in, 1);
        part.suffix = small_text(in, 1);
    }
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    PatternOptions options;
    options.delimiter = in.PickValueInArray({'\0', '/', '.'});
    options.prefix = in.PickValueInArray({'\0', '/'});
    std::vector<Part> parts(in.ConsumeIntegralInRange<std::size_t>(0, 5));
    for (Part& part : parts) part = make_part(in);

    const auto matcher = PartMatcher::compile(parts, options);
    OVRIN_FUZZ_CHECK(matcher.has_value(), "no regexp part, yet it did not compile");
    const std::string expression = PartMatcher::regular_expression(parts, options);
    const std::regex reference(expression,
                               std::regex::ECMAScript | std::regex_constants::__polynomial);

    while (in.remaining_bytes() > 0) {
        const std::string text = small_text(in, 12);
        const bool expected = std::regex_search(text, reference);
        OVRIN_FUZZ_CHECK(
            matcher->matches(text) == expected,
            expression + " on \"" + text + "\" should give " + (expected ? "true" : "false"));
    }
    return 0;
}
