// Frame sources: MJPEG over HTTP against a small server on the loopback, a folder of pictures,
// Video4Linux without a camera, and the YUV conversion USB cameras need.
#include "camera/CameraImage.h"
#include "camera/ImageFolderSource.h"
#include "camera/MjpegHttpSource.h"
#include "camera/V4l2Source.h"
#include "picture/JpegEncoder.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray SolidJpeg(QRgb colour, int width = 32, int height = 24)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return EncodeJpeg(image, 95);
}

std::string Part(const QByteArray& jpeg)
{
    return "--b\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) +
           "\r\n\r\n" + jpeg.toStdString() + "\r\n";
}

const char kStreamHead[] =
    "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=b\r\n\r\n";

// Answers one connection on the loopback with the given pieces, a pause before each, then
// holds the connection open until stopped (or closes it at once when told to).
class TScriptedServer {
public:
    struct TPiece {
        int DelayMs;
        std::string Bytes;
    };
    explicit TScriptedServer(std::vector<TPiece> pieces, bool closeAtEnd = false)
        : FPieces(std::move(pieces)), FCloseAtEnd(closeAtEnd)
    {
        FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        bind(FListen, reinterpret_cast<sockaddr*>(&local), sizeof local);
        listen(FListen, 1);
        getsockname(FListen, reinterpret_cast<sockaddr*>(&local), &length);
        Port = ntohs(local.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TScriptedServer()
    {
        FStop = true;
        shutdown(FListen, SHUT_RDWR);
        FThread.join();
        close(FListen);
    }
    int Port = 0;
    std::string Request; // what the client sent, once served

private:
    void Serve()
    {
        const int fd = accept(FListen, nullptr, nullptr);
        if (fd < 0)
            return;
        char buffer[4096];
        while (Request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            Request.append(buffer, size_t(n));
        }
        for (const TPiece& piece : FPieces) {
            for (int waited = 0; waited < piece.DelayMs && !FStop; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            send(fd, piece.Bytes.data(), piece.Bytes.size(), MSG_NOSIGNAL);
        }
        while (!FCloseAtEnd && !FStop)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        close(fd);
    }
    std::vector<TPiece> FPieces;
    bool FCloseAtEnd;
    int FListen = -1;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

QString Url(int port, const QString& path = QStringLiteral("/video"))
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

TMjpegHttpOptions QuickOptions()
{
    TMjpegHttpOptions options;
    options.ConnectTimeoutMs = 2000;
    options.StallTimeoutMs = 400;
    options.FirstFrameTimeoutMs = 3000;
    return options;
}

} // namespace

TEST(MjpegHttpSource, ReadsFramesAsTheyComeAndSaysWhenTheStreamEnds)
{
    TScriptedServer server({{0, kStreamHead + Part(SolidJpeg(qRgb(250, 0, 0)))},
                            {200, Part(SolidJpeg(qRgb(0, 0, 250)))},
                            {100, "--b--\r\n"}},
                           true);
    TMjpegHttpSource source(
        QStringLiteral("http://user:secret@127.0.0.1:%1/video?size=2").arg(server.Port),
        QuickOptions());
    QString error;
    ASSERT_TRUE(source.Open(&error)) << error.toStdString();
    EXPECT_EQ(source.Description().toStdString(),
              "MJPEG 视频流 http://user@127.0.0.1:" + std::to_string(server.Port) +
                  "/video?size=2");
    TCameraFrame first, second;
    ASSERT_TRUE(source.NextFrame(&first, 2000, &error)) << error.toStdString();
    EXPECT_EQ(first.Index, 1);
    EXPECT_EQ(first.Image.size(), QSize(32, 24));
    EXPECT_GT(qRed(first.Image.pixel(5, 5)), 200);
    ASSERT_TRUE(source.NextFrame(&second, 2000, &error)) << error.toStdString();
    EXPECT_EQ(second.Index, 2);
    EXPECT_GT(qBlue(second.Image.pixel(5, 5)), 200);
    EXPECT_GE(second.ReceivedUs - first.ReceivedUs, 150000);
    // The request named the path, the host and the credentials.
    EXPECT_EQ(server.Request.rfind("GET /video?size=2 HTTP/1.1\r\n", 0), 0u) << server.Request;
    EXPECT_NE(server.Request.find("Host: 127.0.0.1:" + std::to_string(server.Port)),
              std::string::npos);
    EXPECT_NE(server.Request.find("Authorization: Basic dXNlcjpzZWNyZXQ="), std::string::npos);
    // Then nothing newer: the end of the stream is the error.
    TCameraFrame third;
    EXPECT_FALSE(source.NextFrame(&third, 2000, &error));
    EXPECT_NE(error.indexOf(QStringLiteral("相机视频流已结束")), -1) << error.toStdString();
}

TEST(MjpegHttpSource, RefusesWhatIsNotAStreamWithAClearMessage)
{
    const struct {
        const char* Name;
        std::vector<TScriptedServer::TPiece> Pieces;
        const char* Error;
    } cases[] = {
        {"a web page",
         {{0, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html>camera</html>"}},
         "不是 MJPEG 视频流 (Content-Type: text/html)"},
        {"not found", {{0, "HTTP/1.1 404 Not Found\r\n\r\n"}}, "HTTP 404 Not Found"},
        {"silent server", {}, "秒没有送来数据"},
        {"stops mid-stream",
         {{0, kStreamHead}, {0, "--b\r\nContent-Type: image/jpeg\r\n"}},
         "秒没有送来数据"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server(c.Pieces);
        TMjpegHttpSource source(Url(server.Port), QuickOptions());
        QString error;
        EXPECT_FALSE(source.Open(&error));
        EXPECT_NE(error.indexOf(QString::fromUtf8(c.Error)), -1) << error.toStdString();
    }
    // Nobody listening.
    int port = 0;
    {
        TScriptedServer gone({}, true);
        port = gone.Port;
    }
    TMjpegHttpSource refused(Url(port), QuickOptions());
    QString error;
    EXPECT_FALSE(refused.Open(&error));
    // Wholly in Chinese, the cause named.
    EXPECT_EQ(
        error,
        QStringLiteral("无法连接相机 127.0.0.1:%1: 连接被拒绝 (这个端口上没有视频服务)").arg(port))
        << error.toStdString();
    // Addresses that cannot name a stream.
    for (const char* url : {"", "ftp://host/video", "http://"}) {
        EXPECT_FALSE(TMjpegHttpSource::CheckUrl(QString::fromUtf8(url), &error)) << url;
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(TMjpegHttpSource::CheckUrl(QStringLiteral("192.168.1.20:8080/video"), &error));
}

// A damaged frame is skipped and counted; the next whole one is handed out.
TEST(MjpegHttpSource, ADamagedFrameIsCountedAndSkipped)
{
    // Green with a texture, so that most of the file is picture data.
    QImage picture(64, 48, QImage::Format_RGB888);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, qRgb((x * 37 + y * 11) & 63, 200, (x * y * 13) & 63));
    const QByteArray whole = EncodeJpeg(picture, 95);
    TScriptedServer server({{0, kStreamHead + Part(SolidJpeg(qRgb(200, 0, 0), 64, 48))},
                            {300, Part(whole.left(whole.size() * 3 / 4))},
                            {300, Part(whole)}});
    TMjpegHttpSource source(Url(server.Port), QuickOptions());
    QString error;
    ASSERT_TRUE(source.Open(&error)) << error.toStdString();
    TCameraFrame frame;
    ASSERT_TRUE(source.NextFrame(&frame, 2000, &error)) << error.toStdString();
    EXPECT_GT(qRed(frame.Image.pixel(5, 5)), 150);
    ASSERT_TRUE(source.NextFrame(&frame, 2000, &error)) << error.toStdString();
    EXPECT_GT(qGreen(frame.Image.pixel(5, 5)), 150);
    EXPECT_EQ(frame.Index, 3);
    EXPECT_EQ(source.DamagedFrames(), 1);
}

// Redirects are followed to the stream, a few at most; a wrong boundary and parts that are no
// JPEG are named as such.
TEST(MjpegHttpSource, RedirectsAreFollowedWithinABound)
{
    const auto redirect = [](int port) {
        return std::vector<TScriptedServer::TPiece>{
            {0, "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(port) +
                    "/next\r\nContent-Length: 0\r\n\r\n"}};
    };
    TScriptedServer stream({{0, kStreamHead + Part(SolidJpeg(qRgb(0, 0, 200)))}});
    std::vector<std::unique_ptr<TScriptedServer>> chain;
    int next = stream.Port;
    for (int i = 0; i < TMjpegHttpSource::kMaxRedirects; ++i) {
        chain.push_back(std::make_unique<TScriptedServer>(redirect(next)));
        next = chain.back()->Port;
    }
    {
        TMjpegHttpSource source(Url(next), QuickOptions());
        QString error;
        ASSERT_TRUE(source.Open(&error)) << error.toStdString();
        TCameraFrame frame;
        ASSERT_TRUE(source.NextFrame(&frame, 2000, &error)) << error.toStdString();
        EXPECT_GT(qBlue(frame.Image.pixel(5, 5)), 150);
        EXPECT_EQ(stream.Request.rfind("GET /next HTTP/1.1\r\n", 0), 0u) << stream.Request;
    }
    // One more than the bound: named, not followed.
    TScriptedServer unused({});
    std::vector<std::unique_ptr<TScriptedServer>> longer;
    next = unused.Port;
    for (int i = 0; i <= TMjpegHttpSource::kMaxRedirects; ++i) {
        longer.push_back(std::make_unique<TScriptedServer>(redirect(next)));
        next = longer.back()->Port;
    }
    TMjpegHttpSource tooMany(Url(next), QuickOptions());
    QString error;
    EXPECT_FALSE(tooMany.Open(&error));
    EXPECT_NE(error.indexOf(QStringLiteral("HTTP 302 Found, 视频流已转到 http://127.0.0.1:%1/next "
                                           "(已转了 5 次, 不再跟随)")
                                .arg(unused.Port)),
              -1)
        << error.toStdString();

    const struct {
        const char* Name;
        std::string Bytes;
        const char* Error;
    } named[] = {
        {"wrong boundary",
         "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n\r\n" +
             Part(SolidJpeg(qRgb(9, 9, 9))),
         "视频流的分隔符是 \"--b\", 不是应答头所说的 \"--frame\""},
        {"to ftp", "HTTP/1.1 301 Moved\r\nLocation: ftp://h/v\r\n\r\n", "只支持 http:// 地址"},
    };
    for (const auto& c : named) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server({{0, c.Bytes}});
        TMjpegHttpSource source(Url(server.Port), QuickOptions());
        EXPECT_FALSE(source.Open(&error));
        EXPECT_NE(error.indexOf(QString::fromUtf8(c.Error)), -1) << error.toStdString();
    }
}

TEST(MjpegHttpSource, WaitsNoLongerThanAskedForANewFrame)
{
    TScriptedServer server({{0, kStreamHead + Part(SolidJpeg(qRgb(0, 200, 0)))}});
    TMjpegHttpSource source(Url(server.Port), QuickOptions());
    QString error;
    ASSERT_TRUE(source.Open(&error)) << error.toStdString();
    TCameraFrame frame;
    ASSERT_TRUE(source.NextFrame(&frame, 1000, &error));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(source.NextFrame(&frame, 100, &error));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_NE(error.indexOf(QStringLiteral("100 毫秒内没有新的相机画面")), -1)
        << error.toStdString();
}

TEST(ImageFolderSource, PlaysPicturesInNaturalOrderToTheEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    QImage green(8, 6, QImage::Format_RGB888);
    green.fill(qRgb(0, 255, 0));
    ASSERT_TRUE(green.save(dir.filePath(QStringLiteral("frame-2.png"))));
    write(QStringLiteral("frame-10.jpg"), SolidJpeg(qRgb(0, 0, 255), 10, 4));
    write(QStringLiteral("frame-1.JPG"), SolidJpeg(qRgb(255, 0, 0), 12, 4));
    write(QStringLiteral("notes.txt"), "not a picture");

    TImageFolderSource source(dir.path());
    QString error;
    ASSERT_TRUE(source.Open(&error)) << error.toStdString();
    ASSERT_EQ(source.Files().size(), 3);
    const int widths[] = {12, 8, 10};
    for (int i = 0; i < 3; ++i) {
        TCameraFrame frame;
        ASSERT_TRUE(source.NextFrame(&frame, 100, &error)) << error.toStdString();
        EXPECT_EQ(frame.Index, i + 1);
        EXPECT_EQ(frame.Image.width(), widths[i]);
    }
    TCameraFrame frame;
    EXPECT_FALSE(source.NextFrame(&frame, 100, &error));
    EXPECT_NE(error.indexOf(QStringLiteral("已全部读完 (3 张)")), -1) << error.toStdString();

    QTemporaryDir empty;
    TImageFolderSource none(empty.path());
    EXPECT_FALSE(none.Open(&error));
    EXPECT_NE(error.indexOf(QStringLiteral("没有图片")), -1);
    TImageFolderSource missing(dir.filePath(QStringLiteral("nowhere")));
    EXPECT_FALSE(missing.Open(&error));
    EXPECT_NE(error.indexOf(QStringLiteral("找不到文件夹")), -1);

    const struct {
        const char *A, *B;
        bool Less;
    } order[] = {{"f2", "f10", true},     {"f10", "f2", false},
                 {"f02", "f2", false},    {"f2", "f02", true},
                 {"a", "B", true},        {"frame-9.png", "frame-10.png", true},
                 {"x1y2", "x1y10", true}, {"same", "same", false}};
    for (const auto& o : order)
        EXPECT_EQ(TImageFolderSource::NaturalLess(QString::fromUtf8(o.A), QString::fromUtf8(o.B)),
                  o.Less)
            << o.A << " < " << o.B;
}

// What a folder holds under a picture's name that is no picture file: Open names it, at once
// (never waiting on a FIFO, never reading a device).
TEST(ImageFolderSource, RefusesAFolderWithAPictureNameThatIsNoRegularFile)
{
    const struct {
        const char* Kind;
        const char* Error;
    } cases[] = {
        {"fifo", "不是普通文件"},           {"zero", "不是普通文件"},
        {"folder", "不是普通文件"},         {"broken link", "文件不存在"},
        {"too large", "过大 (超过 64 MB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        QTemporaryDir dir;
        ASSERT_TRUE(
            WriteWholeFile(dir.filePath(QStringLiteral("a.jpg")), SolidJpeg(qRgb(1, 2, 3))));
        ASSERT_TRUE(
            WriteWholeFile(dir.filePath(QStringLiteral("c.jpg")), SolidJpeg(qRgb(1, 2, 3))));
        const QString b = dir.filePath(QStringLiteral("b.jpg"));
        const QByteArray native = QFile::encodeName(b);
        const std::string kind = c.Kind;
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        } else if (kind == "zero") {
            ASSERT_EQ(::symlink("/dev/zero", native.constData()), 0);
        } else if (kind == "folder") {
            ASSERT_TRUE(QDir().mkpath(b));
        } else if (kind == "broken link") {
            ASSERT_EQ(::symlink("gone.jpg", native.constData()), 0);
        } else {
            QFile file(b);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(kMaxFrameFileBytes + 1)); // sparse
        }
        TImageFolderSource source(dir.path());
        QString error;
        EXPECT_FALSE(source.Open(&error));
        EXPECT_NE(error.indexOf(QDir::toNativeSeparators(b)), -1) << error.toStdString();
        EXPECT_NE(error.indexOf(QString::fromUtf8(c.Error)), -1) << error.toStdString();
    }
}

// Names in GBK bytes are played like any other; a picture that cannot be read stops the replay
// with its name, every later call saying the same.
TEST(ImageFolderSource, GbkNamesArePlayedAndAnUnreadablePictureStopsTheReplay)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // "测试" in GBK, no UTF-8.
    const QByteArray names[] = {"\xB2\xE2\xCA\xD4-1.jpg", "\xB2\xE2\xCA\xD4-2.jpg",
                                "\xB2\xE2\xCA\xD4-3.jpg"};
    const QByteArray damaged = SolidJpeg(qRgb(0, 0, 250)).left(40);
    const QByteArray contents[] = {SolidJpeg(qRgb(250, 0, 0)), damaged, SolidJpeg(qRgb(0, 250, 0))};
    for (int i = 0; i < 3; ++i) {
        const QByteArray path = folder + '/' + names[i];
        FILE* file = std::fopen(path.constData(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(contents[i].constData(), 1, size_t(contents[i].size()), file);
        std::fclose(file);
    }
    TImageFolderSource source(dir.path());
    QString error;
    ASSERT_TRUE(source.Open(&error)) << error.toStdString();
    ASSERT_EQ(source.Files().size(), 3);
    EXPECT_TRUE(source.Files()[1].endsWith(QStringLiteral("\\xb2\\xe2\\xca\\xd4-2.jpg")))
        << source.Files()[1].toStdString();
    TCameraFrame frame;
    ASSERT_TRUE(source.NextFrame(&frame, 100, &error)) << error.toStdString();
    EXPECT_GT(qRed(frame.Image.pixel(3, 3)), 200);
    for (int call = 0; call < 2; ++call) {
        EXPECT_FALSE(source.NextFrame(&frame, 100, &error));
        EXPECT_NE(error.indexOf(QStringLiteral("第 2 张图片读不出")), -1) << error.toStdString();
        EXPECT_NE(error.indexOf(source.Files()[1]), -1) << error.toStdString();
    }
}

// Frames are kept at the size the run's decoding needs: large pictures are decoded scaled down.
TEST(CameraImage, LargePicturesAreDecodedScaledDown)
{
    const struct {
        int Width, Height, Denominator;
    } sizes[] = {{640, 480, 1},   {1920, 1080, 1}, {2048, 2048, 1}, {2049, 2048, 2},
                 {3840, 2160, 2}, {4000, 3000, 2}, {8192, 8192, 4}, {20000, 20000, 8}};
    for (const auto& s : sizes)
        EXPECT_EQ(FrameScaleDenominator(s.Width, s.Height), s.Denominator)
            << s.Width << " x " << s.Height;

    QTemporaryDir dir;
    QImage picture(4096, 2304, QImage::Format_RGB888);
    picture.fill(qRgb(0, 0, 0));
    for (int y = 0; y < 1152; ++y)
        std::fill_n(picture.scanLine(y), 3 * 4096, uint8_t(255));
    const QByteArray jpeg = EncodeJpeg(picture, 90);
    ASSERT_TRUE(WriteWholeFile(dir.filePath(QStringLiteral("big.jpg")), jpeg));
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("big.png"))));
    for (const char* name : {"big.jpg", "big.png"}) {
        SCOPED_TRACE(name);
        QImage frame;
        QString error;
        ASSERT_TRUE(ReadFrameFile(dir.filePath(QString::fromUtf8(name)), &frame, &error))
            << error.toStdString();
        EXPECT_EQ(frame.size(), QSize(2048, 1152));
        EXPECT_GT(qGray(frame.pixel(100, 100)), 240);
        EXPECT_LT(qGray(frame.pixel(100, 1000)), 15);
    }
}

// A JPEG cut short is a damaged frame, never a picture with grey rows.
TEST(CameraImage, ATruncatedJpegIsRejected)
{
    QImage picture(64, 48, QImage::Format_RGB888);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 255));
    const QByteArray whole = EncodeJpeg(picture, 90);
    QImage image;
    QString error;
    ASSERT_TRUE(DecodeJpegFrame(whole, &image, &error)) << error.toStdString();
    for (const qsizetype cut : {whole.size() - 2, whole.size() * 3 / 4, whole.size() / 2}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(DecodeJpegFrame(whole.left(cut), &image, &error));
        EXPECT_NE(error.indexOf(QStringLiteral("损坏")), -1) << error.toStdString();
    }
}

TEST(V4l2Source, WithoutACameraEveryStepFailsCleanly)
{
    // This machine may have no camera at all; listing must still work.
    for (const TV4l2Device& device : ListV4l2Devices())
        EXPECT_TRUE(device.Path.startsWith(QStringLiteral("/dev/video")));
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("video0")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct {
        QString Path;
        const char* Error;
    } cases[] = {{QStringLiteral("/dev/video-none"), "找不到相机"},
                 {plain.fileName(), "不是视频设备"},
                 {QStringLiteral("/dev/null"), "不是能拍视频的相机"}};
    for (const auto& c : cases) {
        TV4l2Source source(c.Path);
        QString error;
        EXPECT_FALSE(source.Open(&error));
        EXPECT_NE(error.indexOf(QString::fromUtf8(c.Error)), -1) << error.toStdString();
        TCameraFrame frame;
        EXPECT_FALSE(source.NextFrame(&frame, 10, &error));
        EXPECT_FALSE(source.LockExposure(10000, &error));
        EXPECT_FALSE(source.ExposureRange(nullptr, nullptr));
    }
}

TEST(CameraImage, PackedYuvBecomesRgb)
{
    const struct {
        uint8_t Y, U, V;
        int R, G, B;
    } cases[] = {{235, 128, 128, 255, 255, 255}, {16, 128, 128, 0, 0, 0},
                 {81, 90, 240, 255, 0, 0},       {145, 54, 34, 0, 255, 0},
                 {41, 240, 110, 0, 0, 255},      {126, 128, 128, 128, 128, 128}};
    for (const auto& c : cases) {
        // Two pixels in YUYV and UYVY order, rows padded to 8 bytes.
        const uint8_t yuyv[16] = {c.Y, c.U, c.Y, c.V, 0, 0, 0, 0, c.Y, c.U, c.Y, c.V, 0, 0, 0, 0};
        const uint8_t uyvy[16] = {c.U, c.Y, c.V, c.Y, 0, 0, 0, 0, c.U, c.Y, c.V, c.Y, 0, 0, 0, 0};
        for (const QImage& image :
             {PackedYuvToImage(yuyv, 2, 2, 8, false), PackedYuvToImage(uyvy, 2, 2, 8, true)}) {
            ASSERT_EQ(image.size(), QSize(2, 2));
            const QRgb p = image.pixel(1, 1);
            EXPECT_NEAR(qRed(p), c.R, 3) << int(c.Y);
            EXPECT_NEAR(qGreen(p), c.G, 3) << int(c.Y);
            EXPECT_NEAR(qBlue(p), c.B, 3) << int(c.Y);
        }
    }
    QImage decoded;
    QString error;
    EXPECT_TRUE(DecodeJpegFrame(SolidJpeg(qRgb(10, 20, 30)), &decoded, &error));
    EXPECT_EQ(decoded.size(), QSize(32, 24));
    EXPECT_FALSE(DecodeJpegFrame(QByteArray("\xFF\xD8 broken"), &decoded, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(DecodeJpegFrame(SolidJpeg(qRgb(0, 0, 0), 64, 64), &decoded, &error, 1000));
    EXPECT_EQ(error, QStringLiteral("相机画面过大"));
}

// A phone camera app that takes the locks over HTTP: the stream's host is asked to lock its
// exposure (and white balance); a host that answers otherwise holds nothing.
TEST(MjpegHttpSource, HoldsAPhoneAppsExposureOverHttp)
{
    struct TCase {
        const char* Answer;
        bool Held;
    };
    const TCase cases[] = {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOk", true},
                           {"HTTP/1.0 404 Not Found\r\n\r\n", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Answer);
        TScriptedServer server({{0, c.Answer}}, true);
        TMjpegHttpSource source(Url(server.Port), QuickOptions());
        EXPECT_EQ(c.Held, source.HoldSettings(true));
        EXPECT_EQ(0u, server.Request.rfind("GET /settings/exposure_lock?set=on HTTP/1.0\r\n", 0))
            << server.Request;
    }
}
