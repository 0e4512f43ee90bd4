/*
 * Packs bytes into gzip form in one step and unpacks them chunk by chunk up to a size given by the
 * caller. Compression reports failure by throwing, decompression by returning none.
 */
#include "gzip.h"

#include <limits>
#include <stdexcept>

#include <zlib.h>

namespace km::gzip {

namespace {

// zlib's window bits for a gzip header and trailer around the deflate stream.
constexpr int kGzipWindowBits = 15 + 16;

// zlib declares its input pointer without const by default, though it only reads from it.
Bytef* input(std::string_view data) {
    return reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
}

}  // namespace

std::string compress(std::string_view data) {
    // zlib counts the input in a uInt; a larger size would be cut short by the cast below.
    if (data.size() > std::numeric_limits<uInt>::max()) throw std::length_error("gzip input too large");
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: cannot start the compressor");
    // The bound depends on the stream's settings, so it is taken after the start. It leaves room
    // for the whole output, which lets a single Z_FINISH call complete.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = input(data);
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("gzip: compression failed");
    return out;
}

std::optional<std::string> decompress(std::string_view data, std::size_t maxSize) {
    if (data.size() > std::numeric_limits<uInt>::max()) return std::nullopt;
    z_stream z{};
    if (inflateInit2(&z, kGzipWindowBits) != Z_OK) return std::nullopt;
    z.next_in = input(data);
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        const std::size_t produced = sizeof chunk - z.avail_out;
        // Checked before appending, so the result never exceeds maxSize. With a limit of 20000, a
        // full first chunk of 16384 leaves room for 3616 more bytes; one further byte gives none.
        if (out.size() + produced > maxSize) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.append(chunk, produced);
        if (rc == Z_OK && produced == 0 && z.avail_in == 0) rc = Z_BUF_ERROR;  // cut short
    }
    inflateEnd(&z);
    // Only a stream that reached its end counts; partial output from cut or damaged input is
    // dropped.
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace km::gzip
