// Frame sources: MJPEG over HTTP against a small server on the loopback, a folder of pictures,
// Video4Linux without a camera, and the YUV conversion USB cameras need.
#include "camera/CameraImage.h"
#include "camera/ImageFolderSource.h"
#include "camera/MjpegHttpSource.h"
#include "camera/V4l2Source.h"
#include "picture/JpegEncoder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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
    EXPECT_NE(error.indexOf(QStringLiteral("无法连接相机 127.0.0.1:%1").arg(port)), -1)
        << error.toStdString();
    // Addresses that cannot name a stream.
    for (const char* url : {"", "ftp://host/video", "http://"}) {
        EXPECT_FALSE(TMjpegHttpSource::CheckUrl(QString::fromUtf8(url), &error)) << url;
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(TMjpegHttpSource::CheckUrl(QStringLiteral("192.168.1.20:8080/video"), &error));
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
