#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/json/fwd.hpp>
#include <boost/json/storage_ptr.hpp>

namespace km::json {

// The bounds of one parse.
struct ParseLimits {
    // The values of one document: every number, text, boolean, null, list and object counts one.
    // A value costs about 50 bytes while it is parsed whatever its text, "0," too, so the bound
    // keeps the memory of a parse to about 200 MB however the text is made. The server's records
    // take 16 to 21 bytes of text a value (6,800 values for a full configuration of 140 KB, 22,000
    // for a large one of 454 KB, 572,000 for a reply of 200 kitchen orders of 9.5 MB): the bound is
    // 64 MiB of them, the largest message the link takes.
    std::size_t maxValues = std::size_t(1) << 22;
};

// Parses JSON text. Every number with a fraction or exponent is read correctly rounded from its
// text. A number outside the range of a double ("1e400", "-1e400", an integer of 400 digits) fails
// with a JsonError that names where it stands: it could only be kept as an infinity, which JSON
// cannot write. An integer beyond 64 bits reads as the nearest double, and a value holds nothing
// more: as every double that large is whole and may stand for such an integer, the readers take a
// number at or beyond the 64-bit bounds for an integer (isInteger in json_fields.h), which integer
// fields saturate, fields of numbers with a fraction refuse and money refuses (its digits may
// have been rounded); a free-form value keeps the double. Throws JsonError when the text is not
// valid JSON or nests deeper than 64, and JsonLimitError when it holds more values than `limits`
// allow. The tree lives on `storage`, by default the heap.
boost::json::value parse(std::string_view text, boost::json::storage_ptr storage = {},
                         const ParseLimits& limits = {});

// JSON text that is not at hand as one UTF-8 string, handed over in pieces: the function gives each
// piece in order to the function it is passed, and may be asked for the pieces more than once.
using TextPieces = std::function<void(const std::function<void(std::string_view)>&)>;
// Parses the text of the pieces as parse() does, without holding the whole text at once.
boost::json::value parsePieces(const TextPieces& pieces, boost::json::storage_ptr storage = {},
                               const ParseLimits& limits = {});

// Storage of its own for a tree whose values may outlive the call that parses it (a message whose
// parts go to several owners): an arena, freed once the last value on it is gone, which takes its
// memory in a few large blocks rather than one allocation a value. `textBytes`, the size of the
// text, sizes its first block. Whatever keeps a part of such a tree keeps the whole arena: a part
// kept for long is copied onto the heap (boost::json::value(part, {})).
boost::json::storage_ptr arenaOfItsOwn(std::size_t textBytes);

// Parses `text` on an arena that the thread keeps from one call to the next, hands the tree to
// `read` and frees it: for the record readers, which copy what they keep (a value a record keeps
// as it is lives on the heap). Nothing may keep a reference into the tree past `read`.
template <class F>
decltype(auto) readText(std::string_view text, F&& read);

// The same for a text in pieces, read as parsePieces reads it.
template <class F>
decltype(auto) readPieces(const TextPieces& pieces, F&& read, const ParseLimits& limits = {});

// A record read from its text: R::fromJson over readText.
template <class R>
R readRecordText(std::string_view text) {
    return readText(text, [](const boost::json::value& v) { return R::fromJson(v); });
}

// Writes a value as compact JSON text: object keys in their order, integers as integers and
// doubles in their shortest round-trip form ("3.0", "12.5", "1e+21", "1e-7"). Texts that are not
// valid UTF-8 are written with U+FFFD in place of the bytes that are not; a key that is not valid
// UTF-8 throws JsonError, as two such keys could be written as one.
std::string serialize(const boost::json::value& v);

// The shortest text of a double as the records write it: "3.0", "12.5", "1e+21", "NaN", "Infinity".
std::string formatDouble(double d);

// Whether two values would be written as the same text: the same kinds (an int64 is not a uint64,
// nor a double), the same doubles to the bit, the same texts, and objects with the same keys in the
// same order.
bool identical(const boost::json::value& a, const boost::json::value& b);

// The text form of a value that the money readers use: a text is itself, a number its JSON
// text, a boolean "true" or "false", null "null", lists and objects their JSON text.
std::string textForm(const boost::json::value& v);

// The thread's arena for trees that end within one call (readText, readPieces, a message read
// where it arrives): taken for one read at a time (a read inside a read gets an arena of its own)
// and emptied when the read ends. Its storage is not shared: a value on it holds no count of the
// arena, and freeing the tree walks none of it. Nothing on it may be kept past the arena's end; a
// part to keep is copied (boost::json::value(part, storage)).
class ThreadArena {
  public:
    ThreadArena();
    ~ThreadArena();
    ThreadArena(const ThreadArena&) = delete;
    ThreadArena& operator=(const ThreadArena&) = delete;
    const boost::json::storage_ptr& storage() const { return _storage; }

  private:
    struct State;
    State* _state;
    boost::json::storage_ptr _storage;
};

template <class F>
decltype(auto) readText(std::string_view text, F&& read) {
    ThreadArena arena;
    const boost::json::value tree = parse(text, arena.storage());
    return std::forward<F>(read)(tree);
}

template <class F>
decltype(auto) readPieces(const TextPieces& pieces, F&& read, const ParseLimits& limits) {
    ThreadArena arena;
    const boost::json::value tree = parsePieces(pieces, arena.storage(), limits);
    return std::forward<F>(read)(tree);
}

}  // namespace km::json
