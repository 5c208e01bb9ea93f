// The MJPEG stream parser: good streams in the shapes servers send them, fed whole and in small
// pieces; truncated, oversized and foreign streams.
#include "camera/MjpegParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A small "JPEG": the start marker, then bytes that vary by n (no real picture is needed).
std::string FakeJpeg(int n, size_t size = 300)
{
    std::string data = "\xFF\xD8\xFF\xE0";
    for (size_t i = data.size(); i + 2 < size; ++i)
        data.push_back(char((i * 31 + size_t(n) * 7) & 0xFF));
    data += "\xFF\xD9";
    return data;
}

struct TStreamShape {
    std::string Declared = "frame"; // boundary as the Content-Type names it
    std::string Used = "--frame";   // delimiter in the body
    bool Lengths = true;            // Content-Length in each part
    bool Chunked = false;
    std::string Type = "multipart/x-mixed-replace";
    std::string Eol = "\r\n";
};

std::string Chunk(const std::string& body)
{
    // Chunks of up to 100 bytes, as a server writing in pieces sends them.
    std::string out;
    for (size_t at = 0; at < body.size(); at += 100) {
        const std::string piece = body.substr(at, 100);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", piece.size());
        out += std::string(size) + "\r\n" + piece + "\r\n";
    }
    return out;
}

std::string Stream(const std::vector<std::string>& frames, const TStreamShape& shape = {})
{
    const std::string& e = shape.Eol;
    std::string head = "HTTP/1.1 200 OK" + e + "Server: test" + e + "Content-Type: " + shape.Type +
                       ";boundary=" + shape.Declared + e;
    if (shape.Chunked)
        head += "Transfer-Encoding: chunked" + e;
    head += e;
    std::string body;
    for (const std::string& frame : frames) {
        body += shape.Used + e + "Content-Type: image/jpeg" + e;
        if (shape.Lengths)
            body += "Content-Length: " + std::to_string(frame.size()) + e;
        body += e + frame + e;
    }
    return head + (shape.Chunked ? Chunk(body) : body);
}

struct TResult {
    std::vector<std::string> Frames;
    bool Failed = false;
    std::string Error;
    TMjpegParser::TState State = TMjpegParser::TState::Status;
};

TResult Parse(const std::string& bytes, size_t piece, TMjpegLimits limits = {})
{
    TMjpegParser parser(limits);
    TResult result;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        // Feed says false exactly when the stream has failed.
        const bool fed = parser.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(fed, !parser.Failed());
        std::string frame;
        while (parser.TakeFrame(frame))
            result.Frames.push_back(frame);
    }
    result.Failed = parser.Failed();
    result.Error = parser.Error();
    result.State = parser.State();
    return result;
}

} // namespace

TEST(MjpegParser, GoodStreamsGiveEveryFrameInEveryPieceSize)
{
    const std::vector<std::string> frames = {FakeJpeg(1), FakeJpeg(2, 5000), FakeJpeg(3, 40)};
    TStreamShape lengths;
    TStreamShape noLengths;
    noLengths.Lengths = false;
    TStreamShape dashes; // the boundary named with its dashes, as some cameras do
    dashes.Declared = "--myboundary";
    dashes.Used = "--myboundary";
    TStreamShape dashesNoLengths = dashes;
    dashesNoLengths.Lengths = false;
    TStreamShape extraDashes; // named with dashes, sent with two more
    extraDashes.Declared = "--b";
    extraDashes.Used = "----b";
    extraDashes.Lengths = false;
    TStreamShape quoted;
    quoted.Declared = "\"x y\"";
    quoted.Used = "--x y";
    TStreamShape chunked;
    chunked.Chunked = true;
    TStreamShape chunkedNoLengths;
    chunkedNoLengths.Chunked = true;
    chunkedNoLengths.Lengths = false;
    TStreamShape bareNewlines;
    bareNewlines.Eol = "\n";
    bareNewlines.Lengths = false;
    TStreamShape mixed;
    mixed.Type = "multipart/mixed";
    const struct {
        const char* Name;
        TStreamShape Shape;
    } cases[] = {
        {"Content-Length parts", lengths},
        {"parts ended by the delimiter", noLengths},
        {"boundary named with dashes", dashes},
        {"boundary named with dashes, no lengths", dashesNoLengths},
        {"delimiter with more dashes", extraDashes},
        {"quoted boundary", quoted},
        {"chunked", chunked},
        {"chunked without lengths", chunkedNoLengths},
        {"bare newlines", bareNewlines},
        {"multipart/mixed", mixed},
    };
    for (const auto& c : cases) {
        const std::string bytes = Stream(frames, c.Shape);
        for (size_t piece : {size_t(1), size_t(7), size_t(4096), bytes.size()}) {
            SCOPED_TRACE(std::string(c.Name) + ", pieces of " + std::to_string(piece));
            const TResult result = Parse(bytes, piece);
            EXPECT_FALSE(result.Failed) << result.Error;
            // The last part without a length ends only when the next delimiter comes.
            const size_t expected = c.Shape.Lengths ? 3 : 2;
            ASSERT_EQ(result.Frames.size(), expected);
            for (size_t i = 0; i < expected; ++i)
                EXPECT_TRUE(result.Frames[i] == frames[i])
                    << "frame " << i << ": " << result.Frames[i].size() << " bytes";
        }
    }
}

// Parts without a length end at the next delimiter whatever the reads bring: many frames and
// large pieces (the buffer is compacted while a part's end is searched for).
TEST(MjpegParser, PartsWithoutLengthsEndAtTheirDelimiterInReadsOfAnySize)
{
    std::vector<std::string> frames;
    for (int i = 0; i < 30; ++i)
        frames.push_back(FakeJpeg(i, 90000 + size_t(i) * 1500));
    TStreamShape noLengths;
    noLengths.Lengths = false;
    TStreamShape chunked = noLengths;
    chunked.Chunked = true;
    for (const TStreamShape& shape : {noLengths, chunked}) {
        const std::string bytes = Stream(frames, shape);
        for (size_t piece : {size_t(65537), size_t(200000), size_t(1 << 20), bytes.size()}) {
            SCOPED_TRACE(std::string(shape.Chunked ? "chunked" : "plain") + ", pieces of " +
                         std::to_string(piece));
            TMjpegLimits limits;
            limits.MaxQueuedFrames = frames.size();
            const TResult result = Parse(bytes, piece, limits);
            EXPECT_FALSE(result.Failed) << result.Error;
            // The last one ends only when the next delimiter comes.
            ASSERT_EQ(result.Frames.size(), frames.size() - 1);
            for (size_t i = 0; i + 1 < frames.size(); ++i)
                EXPECT_TRUE(result.Frames[i] == frames[i])
                    << "frame " << i << ": " << result.Frames[i].size() << " bytes";
        }
    }
}

TEST(MjpegParser, TruncatedAndEndedStreams)
{
    const std::vector<std::string> frames = {FakeJpeg(1), FakeJpeg(2)};
    const std::string whole = Stream(frames);
    // Cut inside the second frame: the first comes out, the part is kept, no error.
    const TResult cut = Parse(whole.substr(0, whole.size() - 50), 13);
    EXPECT_FALSE(cut.Failed);
    EXPECT_EQ(cut.State, TMjpegParser::TState::Body);
    ASSERT_EQ(cut.Frames.size(), 1u);
    EXPECT_TRUE(cut.Frames[0] == frames[0]);
    // Cut inside the headers: waiting for more.
    const TResult head = Parse(whole.substr(0, 30), 5);
    EXPECT_FALSE(head.Failed);
    EXPECT_EQ(head.State, TMjpegParser::TState::Headers);
    EXPECT_TRUE(head.Frames.empty());
    // The closing delimiter ends the stream; bytes after it are ignored.
    TStreamShape noLengths;
    noLengths.Lengths = false;
    const TResult ended = Parse(Stream(frames, noLengths) + "--frame--\r\ntrailing", 3);
    EXPECT_FALSE(ended.Failed);
    EXPECT_EQ(ended.State, TMjpegParser::TState::Ended);
    EXPECT_EQ(ended.Frames.size(), 2u);
}

TEST(MjpegParser, RefusesWhatIsNotAnMjpegStream)
{
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Error; // a part of the error text
    } cases[] = {
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", "不是 HTTP 应答"},
        {"bad status line", "HTTP/1.1 abc\r\n\r\n", "不是 HTTP 应答"},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n<html>",
         "HTTP 404 Not Found"},
        {"password needed", "HTTP/1.0 401 Unauthorized\r\n\r\n", "用户名和密码"},
        {"moved", "HTTP/1.1 301 Moved Permanently\r\nLocation: http://h/video\r\n\r\n",
         "服务器应答 HTTP 301 Moved Permanently, 视频流已转到 http://h/video"},
        {"found", "HTTP/1.1 302 Found\r\nLocation: /stream\r\n\r\n", "视频流已转到 /stream"},
        {"moved nowhere", "HTTP/1.1 302 Found\r\n\r\n", "却没有说转到哪个地址"},
        {"a web page", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html></html>",
         "不是 MJPEG 视频流 (Content-Type: text/html)"},
        {"no content type", "HTTP/1.1 200 OK\r\n\r\n\xFF\xD8",
         "不是 MJPEG 视频流 (Content-Type: (无))"},
        {"a single picture", "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n\xFF\xD8",
         "单张图片"},
        {"multipart without boundary",
         "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace\r\n\r\n", "没有分隔符"},
        {"bad chunk size",
         "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n"
         "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
         "分块格式错误"},
        {"bad part length",
         "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n\r\n"
         "--b\r\nContent-Length: -5\r\n\r\n",
         "分段长度无效"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (size_t piece : {size_t(1), c.Bytes.size()}) {
            const TResult result = Parse(c.Bytes, piece);
            EXPECT_TRUE(result.Failed);
            EXPECT_NE(result.Error.find(c.Error), std::string::npos) << result.Error;
            EXPECT_TRUE(result.Frames.empty());
        }
    }
}

TEST(MjpegParser, PartsThatAreNotPicturesAreSkippedThenRefused)
{
    TMjpegLimits limits;
    limits.MaxForeignParts = 3;
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n\r\n";
    const std::string text =
        "--b\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello\r\n";
    const std::string picture = FakeJpeg(9);
    const std::string jpeg =
        "--b\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(picture.size()) +
        "\r\n\r\n" + picture + "\r\n";
    // A few foreign parts between pictures are passed over.
    const TResult some = Parse(head + text + text + jpeg + text + jpeg, 11, limits);
    EXPECT_FALSE(some.Failed) << some.Error;
    EXPECT_EQ(some.Frames.size(), 2u);
    // Too many in a row: the stream is not MJPEG.
    const TResult many = Parse(head + text + text + text + text + jpeg, 11, limits);
    EXPECT_TRUE(many.Failed);
    EXPECT_NE(many.Error.find("不是 JPEG 图片 (Content-Type: text/plain)"), std::string::npos)
        << many.Error;
    EXPECT_TRUE(many.Frames.empty());

    // What the parts hold is named: nothing, a PNG picture, something else.
    const auto part = [](const std::string& data) {
        return "--b\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(data.size()) +
               "\r\n\r\n" + data + "\r\n";
    };
    const struct {
        const char* Name;
        std::string Data;
        const char* Error;
    } foreign[] = {
        {"empty", "", "视频流的分段是空的, 没有图片 (Content-Type: image/jpeg)"},
        {"only a line end", "\r\n", "视频流的分段是空的, 没有图片 (Content-Type: image/jpeg)"},
        {"PNG", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
         "视频流里是 PNG 图片, 不是 JPEG (Content-Type: image/jpeg)"},
        {"text", "<html>", "视频流里不是 JPEG 图片 (Content-Type: image/jpeg)"},
    };
    for (const auto& c : foreign) {
        SCOPED_TRACE(c.Name);
        std::string bytes = head;
        for (int i = 0; i < 4; ++i)
            bytes += part(c.Data);
        for (size_t piece : {size_t(1), bytes.size()}) {
            const TResult result = Parse(bytes, piece, limits);
            EXPECT_TRUE(result.Failed);
            EXPECT_EQ(result.Error, c.Error);
        }
    }
}

// Parts under another boundary than the headers name: said as soon as a picture shows.
TEST(MjpegParser, AWrongBoundaryIsNamed)
{
    const std::vector<std::string> frames = {FakeJpeg(1), FakeJpeg(2)};
    const struct {
        const char* Name;
        TStreamShape Shape;
        const char* Error;
    } cases[] = {
        {"another word",
         {"frame", "--myboundary", true},
         "视频流的分隔符是 \"--myboundary\", 不是应答头所说的 \"--frame\""},
        {"no lengths",
         {"frame", "--other", false},
         "视频流的分隔符是 \"--other\", 不是应答头所说的 \"--frame\""},
        {"no delimiter line",
         {"frame", "", true},
         "视频流里找不到应答头所说的分隔符 \"--frame\", 却有 JPEG 图片"},
    };
    for (const auto& c : cases) {
        const std::string bytes = Stream(frames, c.Shape);
        for (size_t piece : {size_t(1), size_t(13), bytes.size()}) {
            SCOPED_TRACE(std::string(c.Name) + ", pieces of " + std::to_string(piece));
            const TResult result = Parse(bytes, piece);
            EXPECT_TRUE(result.Failed);
            EXPECT_EQ(result.Error, c.Error);
            EXPECT_TRUE(result.Frames.empty());
        }
    }
}

TEST(MjpegParser, EverythingHeldIsBounded)
{
    TMjpegLimits limits;
    limits.MaxFrameBytes = 1000;
    limits.MaxHeaderBytes = 200;
    limits.MaxPartHeaderBytes = 100;
    limits.MaxQueuedFrames = 2;
    TStreamShape noLengths;
    noLengths.Lengths = false;
    const std::string big = FakeJpeg(1, 1500);
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Error;
    } cases[] = {
        {"declared frame too large", Stream({big}), "一帧超过 1000 字节"},
        {"undeclared frame too large", Stream({big, big}, noLengths), "一帧超过 1000 字节"},
        {"response headers too long",
         "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(300, 'a') + "\r\n\r\n", "应答头超过 200 字节"},
        {"part headers too long",
         "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n\r\n--b\r\n"
         "X-Pad: " +
             std::string(300, 'a') + "\r\n\r\n",
         "分段头超过 100 字节"},
        {"no delimiter at all",
         "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n\r\n" +
             std::string(3000, 'x'),
         "找不到分隔符"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (size_t piece : {size_t(1), size_t(64), c.Bytes.size()}) {
            TMjpegParser parser(limits);
            size_t most = 0;
            for (size_t at = 0; at < c.Bytes.size(); at += piece) {
                parser.Feed(c.Bytes.data() + at, std::min(piece, c.Bytes.size() - at));
                most = std::max(most, parser.BufferedBytes());
            }
            EXPECT_TRUE(parser.Failed());
            EXPECT_NE(parser.Error().find(c.Error), std::string::npos) << parser.Error();
            EXPECT_LE(most, limits.MaxFrameBytes + piece + 64);
        }
    }
    // Pictures not taken: only the newest few are kept.
    std::vector<std::string> frames;
    for (int i = 0; i < 10; ++i)
        frames.push_back(FakeJpeg(i));
    TMjpegParser parser(limits);
    const std::string bytes = Stream(frames);
    ASSERT_TRUE(parser.Feed(bytes.data(), bytes.size()));
    EXPECT_EQ(parser.FramesDone(), 10u);
    EXPECT_EQ(parser.FramesDropped(), 8u);
    std::string frame;
    ASSERT_TRUE(parser.TakeFrame(frame));
    EXPECT_TRUE(frame == frames[8]);
    ASSERT_TRUE(parser.TakeFrame(frame));
    EXPECT_TRUE(frame == frames[9]);
    EXPECT_FALSE(parser.TakeFrame(frame));
}
