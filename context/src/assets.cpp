/*
 * Copies the list of embedded files into a lookup table and decompresses a body each time its key
 * is asked for. An unknown key and a body that does not decode both answer nothing, so callers
 * cannot tell them apart.
 */
#include "ovrin/context/assets.h"

#include <memory>

#include <brotli/decode.h>

#include "embedded_files.h"

namespace ovrin::context {
namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

std::optional<std::string> decompress(std::span<const std::uint8_t> body) {
    // Owned by a unique_ptr so that every return below frees the decoder.
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;

    std::string out;
    const std::uint8_t* next_in = body.data();
    std::size_t available_in = body.size();
    std::uint8_t buffer[16 * 1024];
    while (true) {
        // The buffer is reused from its start each round, while next_in and available_in carry on
        // where the decoder stopped.
        std::uint8_t* next_out = buffer;
        std::size_t available_out = sizeof buffer;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // Appended before the result is looked at, because the final round can also produce
        // output. A round yields at most 16384 bytes, so a 40000-byte page needs at least three.
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            // Bytes after the end of the stream mean the stored body is not one brotli stream.
            if (available_in != 0) return std::nullopt;
            return out;
        }
        // The whole body was offered at once, so a request for more input means it is truncated;
        // it fails just as corrupt data does.
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
    }
}

}  // namespace

AssetTable embedded_assets() {
    AssetTable table;
    for (const EmbeddedFile& file : embedded_files()) {
        // Only the key becomes a new string; the body stays a view of the embedded data.
        table.entries.emplace(std::string(file.key), file.body);
    }
    return table;
}

std::optional<std::string> get_asset(const AssetTable& table, std::string_view key) {
    const auto entry = table.entries.find(key);
    if (entry == table.entries.end()) return std::nullopt;
    return decompress(entry->second);
}

}  // namespace ovrin::context
