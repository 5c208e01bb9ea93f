// Writes the fuzz targets' seed inputs into the folder given (fuzz/corpus): small valid files
// and frames of every kind the targets read.
#include "DrovanProtocol.h"
#include "files/DesignFile.h"
#include "tests/JpegWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace drovan;

namespace {

// Builds small inputs in memory and stores each as a file under gRoot, in a subfolder named after
// the fuzz target that reads it. main sets gRoot before it calls the seed functions, since Put
// builds its paths from it. The seed functions share nothing else and could run in another order.
// Some inputs come from the program's own writers and encoders, others are laid out by hand, among
// them cut-off or odd ones. A file that cannot be written ends the program with status 1.
QString gRoot;

// Missing folders are made on the way, and WriteOnly truncates, so a second run replaces the
// earlier seeds. A count other than bytes.size() is treated like a failed open.
void Put(const QString& target, const QString& name, const QByteArray& bytes)
{
    const QString folder = gRoot + QLatin1Char('/') + target;
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// The length is passed along, so zero bytes inside the data are kept, and the result is a copy
// that does not depend on v.
QByteArray Bytes(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// 8 by 6 gives 48 cells, so a seed may fill the indices 0 to 47. Fields not set here stay zero
// through the empty braces.
TDesignHeader SmallHeader(int version)
{
    TDesignHeader header{};
    header.Version = version;
    header.Width = 8;
    header.Height = 6;
    header.Space = 2;
    header.P08P16 = 1;
    header.Step = 8;
    header.WndWidth = 429;
    header.WndHeight = 475;
    return header;
}

void DesignSeeds()
{
    auto groups = std::make_unique<TDesignGroups>();
    ClearDesign(*groups);
    TDesignHeader header = SmallHeader(kCurrentVersion);
    // Puts 1 to 10 into the cells 0, 4, 8 and so on up to 36, and levels from 0 to 108 in steps of
    // 12 into the first ten places of Shade.
    for (int k = 0; k < 10; ++k) {
        (*groups)[0].Cells[k * 4] = uint16_t(k + 1);
        (*groups)[0].Shade[k] = uint8_t(k * 12);
    }
    (*groups)[1].Cells[47] = 1;
    (*groups)[1].Cells[3] = 2;
    // Runs after the cells are filled and before WriteDesign, which is given the same groups.
    ComputeOutputTables(header, *groups);
    QByteArray current;
    QBuffer out(&current);
    out.open(QIODevice::WriteOnly);
    WriteDesign(out, header, *groups);
    Put(QStringLiteral("designfile"), QStringLiteral("current.wzd"), current);
    // Keeps the first 136 bytes only, for a file that breaks off early.
    Put(QStringLiteral("designfile"), QStringLiteral("short.wzd"), current.left(96 + 40));

    // Legacy: 32-bit cells, then the levels, in blocks of 10240 bytes.
    QByteArray legacy(kLegacyFileSize, '\0');
    // Ten little-endian 32-bit values fill the bytes 0 to 39. After the leading 100 come the same
    // sizes as in SmallHeader. The bytes from 40 to 95 stay zero, and the first block starts at
    // 96.
    const qint32 fields[] = {100, 8, 6, 2, 1, 8, 429, 475, 0, 0};
    for (int i = 0; i < 10; ++i)
        qToLittleEndian<qint32>(fields[i], legacy.data() + 4 * i);
    char* block = legacy.data() + 96;
    // Every third cell gets a number with its upper 16 bits set as well: k = 2 writes 0xABCD0003
    // at byte 24 of the block and level 102 at byte 2 behind the cells.
    for (int k = 0; k < 6; ++k) {
        qToLittleEndian<quint32>(quint32(k + 1) | 0xABCD0000u, block + 4 * (k * 3));
        block[4 * kMaxCells + k] = char(100 + k);
    }
    Put(QStringLiteral("designfile"), QStringLiteral("legacy.wzd"), legacy);
}

void RtfSeeds()
{
    const char* const snippets[][2] = {
        {"plain.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}Hello\\par World}"},
        {"format.rtf",
         "{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;}\\pard\\qc\\fs32\\b Bold\\b0 "
         "\\i italic\\i0 \\ul under\\ulnone {\\cf1 red}\\par\\pard\\li720\\fi-360\\sb120 "
         "next\\par}"},
        {"gbk.rtf", "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
                    "\\f0 \\'d6\\'d0\\'ce\\'c4\\par}"},
        {"unicode.rtf",
         "{\\rtf1\\uc1 \\u20013?\\u25991?{\\*\\generator x;}\\tab end\\line\\~\\-\\_}"},
        {"nested.rtf",
         "{\\rtf1{{{\\b{\\i x}}}}{\\field{\\*\\fldinst HYPERLINK}{\\fldrslt y}}\\{\\}\\\\}"},
    };
    // Each text is stored without its terminating zero.
    for (const auto& s : snippets)
        Put(QStringLiteral("rtf"), QString::fromLatin1(s[0]), QByteArray(s[1]));
}

Frame MakeFrame(uint8_t address, uint8_t command, uint8_t sequence, int32_t link,
                std::vector<uint8_t> payload)
{
    Frame frame;
    frame.Address = address;
    frame.Command = command;
    frame.Sequence = sequence;
    frame.Link = link;
    frame.Payload = std::move(payload);
    return frame;
}

// The order x, y, colour and the widths of 32, 16 and 32 bits are the payload's layout, so the
// three calls must not be swapped.
std::vector<uint8_t> PixelPayload(int32_t x, uint16_t y, uint32_t colour)
{
    std::vector<uint8_t> p;
    PutInt32(p, x);
    PutUInt16(p, y);
    PutUInt32(p, colour);
    return p;
}

// Writes each frame alone, then all of them joined as one stream, then two record lists for the
// virtual card.
void ProtocolSeeds()
{
    const std::vector<Frame> frames = {
        MakeFrame(0, CmdHello, 1, 143, {kHelloNet}),
        MakeFrame(0, CmdAuth, 2, 143, std::vector<uint8_t>(kMacSize, 0x5A)),
        MakeFrame(3, CmdClrScr, 3, 143, {}),
        MakeFrame(3, CmdPixel, 4, 143, PixelPayload(10, 20, 0x0000FF)),
        MakeFrame(3, CmdReset, 5, 143, {0, 0, 0, 0}),
        MakeFrame(3, CmdClose | kReplyFlag, 6, 143, {StatusOk}),
    };
    // Four loose bytes, one of them a start byte, come first, so the stream does not open on a
    // frame boundary.
    std::vector<uint8_t> stream = {0x00, 0x13, kStartByte, 0x01};
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::vector<uint8_t> bytes = EncodeFrame(frames[i]);
        Put(QStringLiteral("protocol"), QStringLiteral("frame%1.bin").arg(i), Bytes(bytes));
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    Put(QStringLiteral("protocol"), QStringLiteral("stream.bin"), Bytes(stream));

    // The virtual card's records: kind, length, bytes (see fuzz_virtualcard.cpp).
    auto record = [](std::vector<uint8_t>& out, uint8_t kind, const std::vector<uint8_t>& bytes) {
        out.push_back(kind);
        // A record holds at most 255 bytes. The length of a longer one would be cut to its low
        // eight bits while all its bytes still followed, and the records after it would be
        // misread.
        out.push_back(uint8_t(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    std::vector<uint8_t> net;
    // The hello has to come first: the target ignores a record of kind 2 until a hello reply has
    // given it a challenge. The single byte in each of these two records is the frame's sequence
    // number.
    record(net, 3, {1}); // hello
    record(net, 2, {2}); // its answer
    record(net, 0, EncodeFrame(MakeFrame(0, CmdClrScr, 3, 143, {})));
    record(net, 0, EncodeFrame(MakeFrame(0, CmdPixel, 4, 143, PixelPayload(1, 2, 0xFF00))));
    // The same frame again with the same sequence number, as when a datagram is sent twice.
    record(net, 0, EncodeFrame(MakeFrame(0, CmdPixel, 4, 143, PixelPayload(1, 2, 0xFF00))));
    // Kind 4 is still a datagram (4 % 4 = 0) but comes from peer 1 (4 / 4 = 1), while the hello
    // and its answer came from peer 0.
    record(net, 4, EncodeFrame(MakeFrame(0, CmdReset, 5, 143, {1, 0, 0, 0})));
    record(net, 0, EncodeFrame(MakeFrame(0, CmdClose, 6, 143, {})));
    Put(QStringLiteral("virtualcard"), QStringLiteral("net.bin"), Bytes(net));

    std::vector<uint8_t> serial;
    record(serial, 1, EncodeFrame(MakeFrame(2, CmdHello, 1, 143, {kHelloSerial})));
    std::vector<uint8_t> line =
        EncodeFrame(MakeFrame(2, CmdPixel, 2, 143, PixelPayload(255, 255, 1)));
    // One frame split after seven bytes into two records, so the card gets it in two calls and
    // must join the parts.
    record(serial, 1, std::vector<uint8_t>(line.begin(), line.begin() + 7));
    record(serial, 1, std::vector<uint8_t>(line.begin() + 7, line.end()));
    // x is one more than in the frame before and no longer fits in a byte.
    record(serial, 1, EncodeFrame(MakeFrame(2, CmdPixel, 3, 143, PixelPayload(256, 0, 1))));
    record(serial, 1, EncodeFrame(MakeFrame(2, CmdClose, 4, 143, {})));
    Put(QStringLiteral("virtualcard"), QStringLiteral("serial.bin"), Bytes(serial));
}

// Numbers and addresses share one list because the target gives each text to both conversions.
// Among them are the smallest 32-bit number and one of eleven digits that does not fit in 32 bits.
void SettingsSeeds()
{
    const char* const texts[] = {"123",          "  -45",           "$1F",    "0x7fffffff",
                                 "-2147483648",  "99999999999",     "12abc",  "+x10",
                                 "192.168.1.10", " 10 . 0 . 0 . 1", "0x7f.1", "255.255.255.255"};
    int i = 0;
    for (const char* text : texts)
        Put(QStringLiteral("settings"), QStringLiteral("text%1").arg(i++), QByteArray(text));
}

// One picture in four pixel formats. A width of 5 makes the BMP rows need padding: 15 bytes at 24
// bits a pixel become 16.
void BitmapSeeds()
{
    QImage colour(5, 3, QImage::Format_RGB32);
    // The factors keep each channel within 0 to 255: at most 200 for red and 160 for green, and
    // blue runs from 200 down to 80.
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x)
            colour.setPixel(x, y, qRgb(x * 50, y * 80, 200 - x * 30));
    const struct {
        const char* name;
        QImage image;
    } images[] = {
        {"rgb32.bmp", colour},
        {"indexed8.bmp", colour.convertToFormat(QImage::Format_Indexed8)},
        {"mono.bmp", colour.convertToFormat(QImage::Format_Mono)},
        {"rgb888.bmp", colour.convertToFormat(QImage::Format_RGB888)},
    };
    for (const auto& entry : images) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The format is named because a buffer has no file name to take it from.
        if (!entry.image.save(&buffer, "BMP")) {
            std::fprintf(stderr, "cannot make %s\n", entry.name);
            std::exit(1);
        }
        Put(QStringLiteral("bmp"), QString::fromLatin1(entry.name), bytes);
    }
}

// One component means grey; any other count is passed on as RGB, so callers give 1 or 3. The
// pixels are a pattern that depends on the byte's place alone, so each run gives the same picture:
// byte 3 of row 2 is 111 + 122 = 233.
QByteArray Jpeg(int width, int height, int components, bool progressive)
{
    TJpegSettings settings;
    settings.InSpace = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    settings.Components = components;
    settings.Quality = 50;
    settings.Progressive = progressive;
    const std::size_t rowBytes = std::size_t(width) * std::size_t(components);
    return WriteJpeg(width, height, settings, [&](int y, uint8_t* row) {
        for (std::size_t i = 0; i < rowBytes; ++i)
            row[i] = static_cast<unsigned char>((i * 37 + std::size_t(y) * 61) & 0xFF);
    });
}

// 9 by 7 and 17 by 5 do not fill whole 8 by 8 blocks, while the grey picture is exactly one block.
void JpegSeeds()
{
    Put(QStringLiteral("jpeg"), QStringLiteral("rgb.jpg"), Jpeg(9, 7, 3, false));
    Put(QStringLiteral("jpeg"), QStringLiteral("grey.jpg"), Jpeg(8, 8, 1, false));
    Put(QStringLiteral("jpeg"), QStringLiteral("progressive.jpg"), Jpeg(17, 5, 3, true));
}

// MJPEG streams as servers send them; the first byte is the size of the pieces fed, less one.
void MjpegSeeds()
{
    const QByteArray picture = Jpeg(9, 7, 3, false);
    const QByteArray length = QByteArray::number(picture.size());
    // The blank line that ends the headers is left out, so that the chunked stream can add one
    // more header before it.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; "
                            "boundary=frame\r\n";
    QByteArray withLengths = head + "\r\n";
    QByteArray withoutLengths = head + "\r\n";
    for (int i = 0; i < 2; ++i) {
        withLengths += "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + length +
                       "\r\n\r\n" + picture + "\r\n";
        withoutLengths += "--frame\r\nContent-Type: image/jpeg\r\n\r\n" + picture + "\r\n";
    }
    withoutLengths += "--frame--\r\n";
    // A second boundary line closes the picture, though no second picture follows.
    QByteArray body = "--frame\r\nContent-Type: image/jpeg\r\n\r\n" + picture + "\r\n--frame\r\n";
    QByteArray chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    // Chunks of 64 bytes, the last one shorter, each led by its size in hexadecimal: 64 is written
    // as 40. The boundary and the picture are cut wherever a chunk ends. The chunk of size 0 added
    // after the loop ends the body.
    for (int at = 0; at < body.size(); at += 64) {
        const QByteArray piece = body.mid(at, 64);
        chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    chunked += "0\r\n\r\n";
    // The leading byte 255 gives pieces of 256 bytes. The streams below use 6, 0 and 20, for
    // pieces of 7, 1 and 21 bytes.
    Put(QStringLiteral("mjpeg"), QStringLiteral("lengths.bin"),
        QByteArray(1, char(255)) + withLengths);
    Put(QStringLiteral("mjpeg"), QStringLiteral("no-lengths.bin"),
        QByteArray(1, char(6)) + withoutLengths);
    Put(QStringLiteral("mjpeg"), QStringLiteral("chunked.bin"), QByteArray(1, char(0)) + chunked);
    Put(QStringLiteral("mjpeg"), QStringLiteral("web-page.bin"),
        QByteArray(1, char(20)) + "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html>");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    gRoot = QString::fromLocal8Bit(argv[1]);
    DesignSeeds();
    RtfSeeds();
    ProtocolSeeds();
    SettingsSeeds();
    BitmapSeeds();
    JpegSeeds();
    MjpegSeeds();
    return 0;
}
