#pragma once

// A minimal VNC viewer for tests: the remote framebuffer protocol (RFB 3.8) over a TCP socket on
// loopback, with the VNC authentication (DES of the server's challenge), raw pixels of 32 bits
// and pointer events. It takes whole frames on request, as a viewer that has just connected, or
// the changes since its last frame, as a viewer that stays.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QRegion>
#include <QTcpSocket>

namespace km::test {

namespace rfb_detail {

// The tables of DES (FIPS 46-3); a table's entries number the bits of its input from 1, the most
// significant.
constexpr std::uint8_t kInitial[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                       62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                       57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                       61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr std::uint8_t kFinal[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                     38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                     36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                     34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
constexpr std::uint8_t kExpansion[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                         12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                         22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr std::uint8_t kRound[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                     2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr std::uint8_t kKeyChoice1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                          10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                          63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                          14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr std::uint8_t kKeyChoice2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                          26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                          51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr std::uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr std::uint8_t kBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

inline std::uint64_t permute(std::uint64_t in, int inBits, const std::uint8_t* table, int outBits) {
    std::uint64_t out = 0;
    for (int i = 0; i < outBits; ++i) out = (out << 1) | ((in >> (inBits - table[i])) & 1);
    return out;
}

inline std::uint32_t rotate28(std::uint32_t half) {
    return ((half << 1) | (half >> 27)) & 0xfffffff;
}

}  // namespace rfb_detail

// One block encrypted with DES.
inline std::uint64_t desEncrypt(std::uint64_t block, std::uint64_t key) {
    using namespace rfb_detail;
    const std::uint64_t kept = permute(key, 64, kKeyChoice1, 56);
    std::uint32_t c = static_cast<std::uint32_t>(kept >> 28),
                  d = static_cast<std::uint32_t>(kept & 0xfffffff);
    std::array<std::uint64_t, 16> keys{};
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < kShifts[round]; ++s) {
            c = rotate28(c);
            d = rotate28(d);
        }
        keys[round] = permute((std::uint64_t(c) << 28) | d, 56, kKeyChoice2, 48);
    }
    const std::uint64_t start = permute(block, 64, kInitial, 64);
    std::uint32_t left = static_cast<std::uint32_t>(start >> 32), right = static_cast<std::uint32_t>(start);
    for (int round = 0; round < 16; ++round) {
        const std::uint64_t mixed = permute(right, 32, kExpansion, 48) ^ keys[round];
        std::uint32_t boxed = 0;
        for (int box = 0; box < 8; ++box) {
            const unsigned six = static_cast<unsigned>(mixed >> (42 - 6 * box)) & 0x3f;
            boxed = (boxed << 4) | kBoxes[box][(((six & 0x20) >> 4) | (six & 1)) * 16 + ((six >> 1) & 0xf)];
        }
        const std::uint32_t next = left ^ static_cast<std::uint32_t>(permute(boxed, 32, kRound, 32));
        left = right;
        right = next;
    }
    return permute((std::uint64_t(right) << 32) | left, 64, kFinal, 64);
}

// The answer to a VNC authentication challenge of 16 bytes: each half encrypted with DES under the
// password (its first 8 bytes, padded with zeros) with the bits of each byte in reverse order, as
// VNC servers take it.
inline QByteArray vncAuthResponse(const QByteArray& challenge, const QByteArray& password) {
    std::uint64_t key = 0;
    for (int i = 0; i < 8; ++i) {
        const auto byte = static_cast<std::uint8_t>(i < password.size() ? password[i] : 0);
        std::uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit) reversed |= ((byte >> bit) & 1) << (7 - bit);
        key = (key << 8) | reversed;
    }
    QByteArray out;
    for (int half = 0; half < 2; ++half) {
        std::uint64_t block = 0;
        for (int i = 0; i < 8; ++i) block = (block << 8) | static_cast<std::uint8_t>(challenge[half * 8 + i]);
        const std::uint64_t sealed = desEncrypt(block, key);
        for (int i = 7; i >= 0; --i) out.append(static_cast<char>((sealed >> (8 * i)) & 0xff));
    }
    return out;
}

// The pixels in which two pictures of the same size differ (the padding byte of 32-bit pixels
// aside); every pixel when the sizes differ.
inline int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return std::max(a.width() * a.height(), b.width() * b.height());
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int differ = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            if ((p[col] ^ q[col]) & 0xffffff) ++differ;
    }
    return differ;
}

class RfbClient {
  public:
    // How long one read waits for the server.
    int timeoutMs = 10000;

    // Connects to the VNC server on 127.0.0.1, logs in with the password (with none when the server
    // asks for none) and shares the screen with other viewers; the reason when it cannot.
    std::optional<std::string> open(quint16 port, const QByteArray& password) {
        _socket.connectToHost(QHostAddress::LocalHost, port);
        if (!_socket.waitForConnected(timeoutMs)) return "no connection";
        QByteArray version;
        if (!_read(version, 12) || !version.startsWith("RFB 003.")) return "no RFB greeting";
        _socket.write("RFB 003.008\n");
        QByteArray count, types;
        if (!_read(count, 1) || !_read(types, static_cast<std::uint8_t>(count[0])))
            return "no security types";
        if (count[0] == 0) return "refused: " + _reason();
        if (types.contains(char(2))) {
            _socket.write(QByteArray(1, char(2)));
            QByteArray challenge;
            if (!_read(challenge, 16)) return "no challenge";
            _socket.write(vncAuthResponse(challenge, password));
        } else if (types.contains(char(1))) {
            _socket.write(QByteArray(1, char(1)));
        } else {
            return "no security type known";
        }
        QByteArray result;
        if (!_read(result, 4)) return "no security result";
        if (_u32(result, 0) != 0) return "refused: " + _reason();
        _socket.write(QByteArray(1, char(1)));  // shared
        QByteArray init;
        if (!_read(init, 24)) return "no server init";
        _frame = QImage(_u16(init, 0), _u16(init, 2), QImage::Format_RGB32);
        _frame.fill(Qt::black);
        QByteArray name;
        const std::uint32_t nameLength = _u32(init, 20);
        if (nameLength > 4096 || !_read(name, nameLength)) return "no desktop name";
        // 32 bits a pixel, little-endian, 8 bits per colour from red at bit 16: the memory layout
        // of QImage::Format_RGB32.
        QByteArray format(20, '\0');
        format[0] = 0;  // SetPixelFormat
        const char pixel[16] = {32, 24, 0, 1, 0, char(255), 0, char(255), 0, char(255), 16, 8, 0, 0, 0, 0};
        std::memcpy(format.data() + 4, pixel, sizeof pixel);
        _socket.write(format);
        // SetEncodings: raw pixels, and the pointer's shape apart (so that the server does not
        // draw it into the frames, where the X screen does not have it).
        _socket.write(QByteArray("\x02\x00\x00\x02\x00\x00\x00\x00\xff\xff\xff\x11", 12));
        return std::nullopt;
    }

    QSize size() const { return _frame.size(); }

    // The whole screen as the server holds it (`incremental` false, as a viewer that has just
    // connected sees it), or the frame before with the server's changes since (true, as a viewer
    // that stays sees it, once something changed). None on a protocol failure.
    std::optional<QImage> frame(bool incremental = false) {
        // An update may bring the pointer's shape alone; the pixels come in answer to the next
        // request (one update answers one request).
        QRegion covered;
        for (int update = 0; update < 4; ++update) {
            const std::optional<QRegion> got = _update(incremental);
            if (!got) return std::nullopt;
            covered += *got;
            if (incremental ? !covered.isEmpty() : covered == QRegion(_frame.rect())) return _frame;
        }
        return std::nullopt;
    }

    // A finger at `at`: `down`, or lifted.
    void pointer(QPoint at, bool down) {
        QByteArray event(6, '\0');
        event[0] = 5;
        event[1] = down ? 1 : 0;
        _put16(event, 2, at.x());
        _put16(event, 4, at.y());
        _socket.write(event);
        _socket.flush();
    }

  private:
    static constexpr std::uint32_t kCursor = 0xffffff11;  // the pseudo-encoding -239

    // Asks for one update and reads it into the frame; the area of its pixels.
    std::optional<QRegion> _update(bool incremental) {
        QByteArray request(10, '\0');
        request[0] = 3;
        request[1] = incremental ? 1 : 0;
        _put16(request, 6, _frame.width());
        _put16(request, 8, _frame.height());
        _socket.write(request);
        for (;;) {
            QByteArray type;
            if (!_read(type, 1)) return std::nullopt;
            if (type[0] == 0) break;
            if (type[0] == 2) continue;  // Bell
            if (type[0] != 3) return std::nullopt;
            QByteArray head, text;  // ServerCutText, skipped
            if (!_read(head, 7) || _u32(head, 3) > (1u << 20) || !_read(text, _u32(head, 3)))
                return std::nullopt;
        }
        QByteArray head;
        if (!_read(head, 3)) return std::nullopt;
        QRegion covered;
        for (int n = _u16(head, 1); n > 0; --n) {
            QByteArray rect;
            if (!_read(rect, 12)) return std::nullopt;
            const QRect area(_u16(rect, 0), _u16(rect, 2), _u16(rect, 4), _u16(rect, 6));
            if (_u32(rect, 8) == kCursor) {
                QByteArray shape;  // its pixels and its mask, skipped
                if (!_read(shape, qint64(area.width()) * area.height() * 4 +
                                      qint64((area.width() + 7) / 8) * area.height()))
                    return std::nullopt;
                continue;
            }
            if (_u32(rect, 8) != 0) return std::nullopt;  // raw pixels, or nothing
            if (!_frame.rect().contains(area) && !area.isEmpty()) return std::nullopt;
            QByteArray pixels;
            if (!_read(pixels, qint64(area.width()) * area.height() * 4)) return std::nullopt;
            for (int row = 0; row < area.height(); ++row)
                std::memcpy(_frame.scanLine(area.top() + row) + area.left() * 4,
                            pixels.constData() + qsizetype(row) * area.width() * 4, area.width() * 4);
            covered += area;
        }
        return covered;
    }

    bool _read(QByteArray& into, qint64 n) {
        into.clear();
        while (into.size() < n) {
            if (_socket.bytesAvailable() == 0 && !_socket.waitForReadyRead(timeoutMs)) return false;
            into += _socket.read(n - into.size());
        }
        return true;
    }
    std::string _reason() {
        QByteArray length, text;
        if (!_read(length, 4) || _u32(length, 0) > 4096 || !_read(text, _u32(length, 0))) return "no reason";
        return text.toStdString();
    }
    static std::uint32_t _u32(const QByteArray& b, int at) {
        return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint8_t(b[at + 3]);
    }
    static int _u16(const QByteArray& b, int at) {
        return (std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]);
    }
    static void _put16(QByteArray& b, int at, int value) {
        b[at] = static_cast<char>((value >> 8) & 0xff);
        b[at + 1] = static_cast<char>(value & 0xff);
    }

    QTcpSocket _socket;
    QImage _frame;
};

}  // namespace km::test
