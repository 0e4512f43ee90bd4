#include "json.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value_stack.hpp>

#include "json_error.h"
#include "json_text_writer.h"

namespace km::json {

namespace {

boost::json::memory_resource* heap() {
    return boost::json::storage_ptr().get();
}

// Reads the double of a number's text with from_chars, which rounds correctly (the stock parser
// can be one unit in the last place off); `d` holds the stock parser's value. False for a number
// beyond the largest double; one below the smallest reads as zero, keeping its sign.
bool readDouble(const std::string& text, double& d) {
    double exact = 0;
    auto [ptr, err] = std::from_chars(text.data(), text.data() + text.size(), exact);
    if (err == std::errc() && ptr == text.data() + text.size()) {
        d = exact;
    } else if (err == std::errc::result_out_of_range) {
        if (std::fabs(d) >= 1.0) return false;
        d = text[0] == '-' ? -0.0 : 0.0;
    }
    return true;
}

// The parser limits, the same for every handler.
struct Limits {
    static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);
};

// Parser handler that builds values on a value_stack, reading doubles with readDouble, and takes
// each value from the document's budget.
struct Handler : Limits {
    Handler(const boost::json::storage_ptr& storage, std::size_t maxValues)
        : st(storage), valuesLeft(maxValues) {}

    boost::json::value_stack st;
    std::string number;
    std::size_t valuesLeft;
    bool outOfRange = false;
    bool tooManyValues = false;

    // One more value; past the budget the parse fails before the value takes any memory.
    bool counted(boost::json::error_code& ec) {
        if (valuesLeft == 0) [[unlikely]] {
            tooManyValues = true;
            ec = boost::json::error::array_too_large;
            return false;
        }
        --valuesLeft;
        return true;
    }

    bool on_document_begin(boost::json::error_code&) { return true; }
    bool on_document_end(boost::json::error_code&) { return true; }
    bool on_array_begin(boost::json::error_code& ec) { return counted(ec); }
    bool on_array_end(std::size_t n, boost::json::error_code&) {
        st.push_array(n);
        return true;
    }
    bool on_object_begin(boost::json::error_code& ec) { return counted(ec); }
    bool on_object_end(std::size_t n, boost::json::error_code&) {
        st.push_object(n);
        return true;
    }
    bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        st.push_chars(s);
        return true;
    }
    bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code& ec) {
        if (!counted(ec)) return false;
        st.push_string(s);
        return true;
    }
    bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        st.push_chars(s);
        return true;
    }
    bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        st.push_key(s);
        return true;
    }
    bool on_number_part(boost::json::string_view s, boost::json::error_code&) {
        number.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, boost::json::string_view, boost::json::error_code& ec) {
        if (!counted(ec)) return false;
        number.clear();
        st.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, boost::json::string_view, boost::json::error_code& ec) {
        if (!counted(ec)) return false;
        number.clear();
        st.push_uint64(u);
        return true;
    }
    bool on_double(double d, boost::json::string_view s, boost::json::error_code& ec) {
        if (!counted(ec)) return false;
        number.append(s.data(), s.size());
        if (!readDouble(number, d)) {
            outOfRange = true;
            ec = boost::json::error::exponent_overflow;
            return false;
        }
        number.clear();
        st.push_double(d);
        return true;
    }
    bool on_bool(bool b, boost::json::error_code& ec) {
        if (!counted(ec)) return false;
        st.push_bool(b);
        return true;
    }
    bool on_null(boost::json::error_code& ec) {
        if (!counted(ec)) return false;
        st.push_null();
        return true;
    }
    bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }
};

// Finds where a number beyond the range of a double stands, for the error: a second walk over a
// text that failed, keeping the path of keys and indices that the first walk does not.
struct PathFinder : Limits {
    struct Level {
        bool object = false;
        std::string key;
        std::size_t index = 0;  // the elements of a list before the current one
    };
    std::vector<Level> levels;
    std::string key;
    std::string number;

    // The value that ended at this point is one more element of an enclosing list.
    bool ended() {
        if (!levels.empty() && !levels.back().object) ++levels.back().index;
        return true;
    }
    bool on_document_begin(boost::json::error_code&) { return true; }
    bool on_document_end(boost::json::error_code&) { return true; }
    bool on_array_begin(boost::json::error_code&) {
        levels.push_back({});
        return true;
    }
    bool on_array_end(std::size_t, boost::json::error_code&) {
        levels.pop_back();
        return ended();
    }
    bool on_object_begin(boost::json::error_code&) {
        levels.push_back({.object = true});
        return true;
    }
    bool on_object_end(std::size_t, boost::json::error_code&) {
        levels.pop_back();
        return ended();
    }
    bool on_string_part(boost::json::string_view, std::size_t, boost::json::error_code&) { return true; }
    bool on_string(boost::json::string_view, std::size_t, boost::json::error_code&) { return ended(); }
    bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        key.append(s.data(), s.size());
        return true;
    }
    bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        key.append(s.data(), s.size());
        levels.back().key = std::move(key);
        key.clear();
        return true;
    }
    bool on_number_part(boost::json::string_view s, boost::json::error_code&) {
        number.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t, boost::json::string_view, boost::json::error_code&) {
        number.clear();
        return ended();
    }
    bool on_uint64(std::uint64_t, boost::json::string_view, boost::json::error_code&) {
        number.clear();
        return ended();
    }
    bool on_double(double d, boost::json::string_view s, boost::json::error_code& ec) {
        number.append(s.data(), s.size());
        if (!readDouble(number, d)) {
            ec = boost::json::error::exponent_overflow;
            return false;
        }
        number.clear();
        return ended();
    }
    bool on_bool(bool, boost::json::error_code&) { return ended(); }
    bool on_null(boost::json::error_code&) { return ended(); }
    bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }
};

bool isJsonBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Feeds every piece of the text to the parser, then ends the text; the error of the first piece
// that fails, or of text after the value.
template <class Parser>
void writePieces(Parser& p, const TextPieces& pieces, boost::json::error_code& ec) {
    pieces([&](std::string_view piece) {
        if (ec) return;
        // Blanks may follow the value in a later piece; nothing else may.
        if (p.done()) {
            if (!isJsonBlank(piece)) ec = boost::json::error::extra_data;
            return;
        }
        const std::size_t n = p.write_some(true, piece.data(), piece.size(), ec);
        if (!ec && n < piece.size() && !isJsonBlank(piece.substr(n))) ec = boost::json::error::extra_data;
    });
    if (!ec && !p.done()) p.write_some(false, nullptr, 0, ec);
}

// The error for a text with a number beyond the range of a double, naming where it stands.
JsonError outOfRangeError(const TextPieces& pieces, const boost::json::parse_options& opt) {
    boost::json::basic_parser<PathFinder> p(opt);
    boost::json::error_code ec;
    writePieces(p, pieces, ec);
    JsonError e("expected finite number");
    const auto& levels = p.handler().levels;
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        if (level->object) {
            e.prefixKey(level->key);
        } else {
            e.prefixIndex(level->index);
        }
    }
    return e;
}

// The upstream of the thread's arena: keeps the blocks the arena took from one read to the next,
// so that a read of a text like the last one takes no memory from the system (the blocks of a
// large text would otherwise come as fresh pages each time). After each read it frees the blocks
// that the read did not take, and all of them past kKeptArenaBytes.
class KeptBlocks final : public boost::json::memory_resource {
  public:
    KeptBlocks() = default;
    KeptBlocks(const KeptBlocks&) = delete;
    KeptBlocks& operator=(const KeptBlocks&) = delete;
    ~KeptBlocks() override {
        for (const Block& b : _blocks) heap()->deallocate(b.p, b.size, b.align);
    }
    // Ends a read, once the arena has given its blocks back.
    void trim(std::size_t keptBytes) {
        std::size_t kept = 0;
        std::erase_if(_blocks, [&](const Block& b) {
            const bool keep = b.taken && kept + b.size <= keptBytes;
            if (keep) {
                kept += b.size;
            } else {
                heap()->deallocate(b.p, b.size, b.align);
            }
            return !keep;
        });
        for (Block& b : _blocks) b.taken = false;
    }

  private:
    struct Block {
        void* p;
        std::size_t size;
        std::size_t align;
        bool inUse;
        bool taken;  // during this read
    };
    void* do_allocate(std::size_t n, std::size_t align) override {
        for (Block& b : _blocks) {
            if (!b.inUse && b.size == n && b.align == align) {
                b.inUse = b.taken = true;
                return b.p;
            }
        }
        void* p = heap()->allocate(n, align);
        _blocks.push_back({p, n, align, true, true});
        return p;
    }
    void do_deallocate(void* p, std::size_t, std::size_t) override {
        for (Block& b : _blocks)
            if (b.p == p) b.inUse = false;
    }
    bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }

    std::vector<Block> _blocks;
};

// The most that the thread's arena keeps between reads: more would stay with the process only for
// the rare very large text.
constexpr std::size_t kKeptArenaBytes = 128u << 20;
constexpr std::size_t kFirstArenaBlock = 64u << 10;
constexpr std::size_t kFirstOwnArenaBlock = 64u << 10;

// The upstream of the arenas of their own, on any thread: keeps the large blocks that an arena
// gives back, one of each size, for the next arena, as the heap gives large blocks back to the
// system and their pages would come fresh, a fault each, on the next large message. The arenas'
// blocks double from one to the next, so that a message like the last one finds its blocks.
class KeptLargeBlocks final : public boost::json::memory_resource {
  public:
    static constexpr std::size_t kSmallest = 1u << 20;
    static constexpr std::size_t kMostKept = 128u << 20;

  private:
    struct Block {
        void* p;
        std::size_t size;
        std::size_t align;
    };
    void* do_allocate(std::size_t n, std::size_t align) override {
        if (n < kSmallest) return heap()->allocate(n, align);
        const std::lock_guard lock(_mutex);
        void* p = nullptr;
        const auto kept = std::find_if(_kept.begin(), _kept.end(),
                                       [&](const Block& b) { return b.size == n && b.align == align; });
        if (kept != _kept.end()) {
            p = kept->p;
            _keptBytes -= n;
            _kept.erase(kept);
        } else {
            p = heap()->allocate(n, align);
        }
        _lent.push_back({p, n, align});
        return p;
    }
    void do_deallocate(void* p, std::size_t n, std::size_t align) override {
        {
            // A large block is known by its address: the arena gives it back under its size
            // without the arena's own header.
            const std::lock_guard lock(_mutex);
            const auto lent =
                std::find_if(_lent.begin(), _lent.end(), [&](const Block& b) { return b.p == p; });
            if (lent != _lent.end()) {
                const Block b = *lent;
                _lent.erase(lent);
                const bool haveSize = std::any_of(_kept.begin(), _kept.end(), [&](const Block& k) {
                    return k.size == b.size && k.align == b.align;
                });
                if (!haveSize && _keptBytes + b.size <= kMostKept) {
                    _kept.push_back(b);
                    _keptBytes += b.size;
                    return;
                }
                n = b.size;
                align = b.align;
            }
        }
        heap()->deallocate(p, n, align);
    }
    bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }

    std::mutex _mutex;
    std::vector<Block> _lent;
    std::vector<Block> _kept;
    std::size_t _keptBytes = 0;
};

}  // namespace

boost::json::storage_ptr arenaOfItsOwn(std::size_t textBytes) {
    // Never destroyed: an arena may end during the process's exit.
    static KeptLargeBlocks* const upstream = new KeptLargeBlocks();
    return boost::json::make_shared_resource<boost::json::monotonic_resource>(
        std::clamp<std::size_t>(textBytes, 1024, kFirstOwnArenaBlock), boost::json::storage_ptr(upstream));
}

struct ThreadArena::State {
    bool busy = false;
    KeptBlocks upstream;
    std::optional<boost::json::monotonic_resource> arena;
};

ThreadArena::ThreadArena() {
    thread_local State state;
    if (state.busy) {
        _state = nullptr;
        _storage = boost::json::make_shared_resource<boost::json::monotonic_resource>();
        return;
    }
    _state = &state;
    state.busy = true;
    state.arena.emplace(kFirstArenaBlock, boost::json::storage_ptr(&state.upstream));
    _storage = boost::json::storage_ptr(&*state.arena);
}

ThreadArena::~ThreadArena() {
    _storage = {};
    if (!_state) return;
    _state->arena.reset();
    _state->upstream.trim(kKeptArenaBytes);
    _state->busy = false;
}

namespace {

boost::json::parse_options parseOptions() {
    boost::json::parse_options opt;
    opt.max_depth = 64;
    return opt;
}

// The tree of the text that `write` hands to the parser, or the text's error; `pieces` gives the
// text again for the error of a number beyond a double.
template <class Write, class Pieces>
boost::json::value buildTree(const boost::json::storage_ptr& storage, const ParseLimits& limits,
                             Write&& write, Pieces&& pieces) {
    const boost::json::parse_options opt = parseOptions();
    // The parser's stack is scratch that ends with the parse. On a storage that never gives memory
    // back (an arena: the thread's, or one of its own), it goes on the heap: there every buffer
    // that the stack outgrew would stay until the arena ends, twice the largest stack for a long
    // list.
    const boost::json::storage_ptr stack =
        storage.is_deallocate_trivial() ? boost::json::storage_ptr() : storage;
    boost::json::basic_parser<Handler> p(opt, stack, limits.maxValues);
    p.handler().st.reset(storage);
    boost::json::error_code ec;
    write(p, ec);
    if (p.handler().tooManyValues)
        throw JsonLimitError("more than " + std::to_string(limits.maxValues) + " values");
    if (p.handler().outOfRange) throw outOfRangeError(pieces(), opt);
    if (ec) throw JsonError("invalid JSON text: " + ec.message());
    return p.handler().st.release();
}

}  // namespace

boost::json::value parse(std::string_view text, boost::json::storage_ptr storage, const ParseLimits& limits) {
    // The whole text in one call, which lets the parser take its end for the end of the text.
    return buildTree(
        storage, limits,
        [text](boost::json::basic_parser<Handler>& p, boost::json::error_code& ec) {
            const std::size_t n = p.write_some(false, text.data(), text.size(), ec);
            if (!ec && n < text.size()) ec = boost::json::error::extra_data;
        },
        [text] {
            return TextPieces([text](const std::function<void(std::string_view)>& piece) { piece(text); });
        });
}

boost::json::value parsePieces(const TextPieces& pieces, boost::json::storage_ptr storage,
                               const ParseLimits& limits) {
    return buildTree(
        storage, limits,
        [&pieces](boost::json::basic_parser<Handler>& p, boost::json::error_code& ec) {
            writePieces(p, pieces, ec);
        },
        [&pieces]() -> const TextPieces& { return pieces; });
}

std::string serialize(const boost::json::value& v) {
    TextWriter w;
    w.value(v);
    return w.release();
}

std::string formatDouble(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    std::string out;
    appendDouble(out, d);
    return out;
}

bool identical(const boost::json::value& a, const boost::json::value& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case boost::json::kind::null:
            return true;
        case boost::json::kind::bool_:
            return a.get_bool() == b.get_bool();
        case boost::json::kind::int64:
            return a.get_int64() == b.get_int64();
        case boost::json::kind::uint64:
            return a.get_uint64() == b.get_uint64();
        case boost::json::kind::double_:
            return std::bit_cast<std::uint64_t>(a.get_double()) ==
                   std::bit_cast<std::uint64_t>(b.get_double());
        case boost::json::kind::string:
            return a.get_string() == b.get_string();
        case boost::json::kind::array: {
            const boost::json::array& x = a.get_array();
            const boost::json::array& y = b.get_array();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (!identical(x[i], y[i])) return false;
            return true;
        }
        case boost::json::kind::object: {
            const boost::json::object& x = a.get_object();
            const boost::json::object& y = b.get_object();
            if (x.size() != y.size()) return false;
            for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
                if (i->key() != j->key() || !identical(i->value(), j->value())) return false;
            return true;
        }
    }
    return false;
}

std::string textForm(const boost::json::value& v) {
    if (v.is_string()) return std::string(v.get_string());
    return km::json::serialize(v);
}

}  // namespace km::json
