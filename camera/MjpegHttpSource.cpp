#include "camera/MjpegHttpSource.h"

#include "camera/CameraImage.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <memory>

namespace {

// Why the socket failed, in the window's words (the socket's own text is English).
QString SocketErrorText(QAbstractSocket::SocketError code)
{
    switch (code) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("连接被拒绝 (这个端口上没有视频服务)");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("找不到这个主机");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("连接超时");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("网络不通");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("没有访问网络的权限");
    case QAbstractSocket::SocketResourceError:
        return QStringLiteral("系统资源不足");
    default:
        break;
    }
    return QStringLiteral("网络错误 (代码 %1)").arg(int(code));
}

} // namespace

TMjpegHttpSource::TMjpegHttpSource(const QString& url, TMjpegHttpOptions options)
    : FUrl(QUrl::fromUserInput(url.trimmed())), FOptions(options)
{
}

TMjpegHttpSource::~TMjpegHttpSource()
{
    Close();
}

bool TMjpegHttpSource::CheckUrl(const QString& url, QString* error)
{
    const QUrl parsed = QUrl::fromUserInput(url.trimmed());
    QString cause;
    if (url.trimmed().isEmpty() || !parsed.isValid() || parsed.host().isEmpty())
        cause = QStringLiteral("地址无效: %1").arg(url.trimmed());
    else if (parsed.scheme() != QLatin1String("http"))
        cause = QStringLiteral("只支持 http:// 地址: %1").arg(url.trimmed());
    if (error)
        *error = cause;
    return cause.isEmpty();
}

QString TMjpegHttpSource::Description() const
{
    return QStringLiteral("MJPEG 视频流 %1").arg(FUrl.toDisplayString(QUrl::RemovePassword));
}

void TMjpegHttpSource::SetError(const QString& error)
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (FError.isEmpty())
            FError = error;
    }
    FChanged.notify_all();
}

bool TMjpegHttpSource::HoldSettings(bool hold)
{
    if (!FUrl.isValid() || FUrl.host().isEmpty())
        return false;
    bool any = false;
    for (const char* setting : {"exposure_lock", "whitebalance_lock"}) {
        QTcpSocket socket;
        socket.connectToHost(FUrl.host(), quint16(FUrl.port(80)));
        if (!socket.waitForConnected(1000))
            return any;
        QByteArray request = "GET /settings/" + QByteArray(setting) +
                             (hold ? "?set=on" : "?set=off") +
                             " HTTP/1.0\r\nHost: " + FUrl.host().toUtf8() + "\r\n";
        if (!FUrl.userName().isEmpty())
            request += "Authorization: Basic " +
                       (FUrl.userName() + QLatin1Char(':') + FUrl.password()).toUtf8().toBase64() +
                       "\r\n";
        socket.write(request + "\r\n");
        QByteArray answer;
        while (!answer.contains('\n') && socket.waitForReadyRead(1000))
            answer += socket.readAll();
        // The status line: HTTP/1.x 200. A host without the first lock has not the second.
        if (!answer.startsWith("HTTP/1.") || !answer.mid(8, 5).trimmed().startsWith("200"))
            return any;
        any = true;
    }
    return any;
}

bool TMjpegHttpSource::Open(QString* error)
{
    Close();
    if (!CheckUrl(FUrl.toString(), error))
        return false;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FLatest.clear();
        FLatestUs = FLatestIndex = FReturnedIndex = 0;
        FError.clear();
        FDamaged = 0;
    }
    FTarget = FUrl;
    FRedirects = 0;
    FThread = new QThread;
    FThread->setObjectName(QStringLiteral("MjpegReader"));
    FWorker = new QObject;
    FWorker->moveToThread(FThread);
    FThread->start();
    QMetaObject::invokeMethod(
        FWorker, [this] { StartReading(); }, Qt::QueuedConnection);

    std::unique_lock<std::mutex> lock(FMutex);
    const bool ready =
        FChanged.wait_for(lock, std::chrono::milliseconds(FOptions.FirstFrameTimeoutMs),
                          [this] { return FLatestIndex > 0 || !FError.isEmpty(); });
    QString cause = FError;
    if (!ready)
        cause = QStringLiteral("%1 秒内没有收到相机画面: %2")
                    .arg(FOptions.FirstFrameTimeoutMs / 1000.0)
                    .arg(FUrl.toDisplayString(QUrl::RemovePassword));
    if (FLatestIndex > 0)
        return true;
    lock.unlock();
    Close();
    if (error)
        *error = cause;
    return false;
}

void TMjpegHttpSource::Close()
{
    if (!FThread)
        return;
    // The socket and timer end in their own thread, then the thread.
    QMetaObject::invokeMethod(
        FWorker, [this] { qDeleteAll(FWorker->children()); }, Qt::BlockingQueuedConnection);
    FThread->quit();
    FThread->wait();
    delete FWorker;
    delete FThread;
    FWorker = nullptr;
    FThread = nullptr;
}

QString TMjpegHttpSource::Redirect(const QUrl& from, const std::string& location)
{
    QUrl next = from.resolved(QUrl(QString::fromStdString(location)));
    if (next.userName().isEmpty() && next.host() == from.host()) {
        next.setUserName(from.userName());
        next.setPassword(from.password());
    }
    if (!next.isValid() || next.scheme() != QLatin1String("http") || next.host().isEmpty())
        return QStringLiteral(" (只支持 http:// 地址)");
    if (++FRedirects > kMaxRedirects)
        return QStringLiteral(" (已转了 %1 次, 不再跟随)").arg(kMaxRedirects);
    FTarget = next;
    return {};
}

void TMjpegHttpSource::StartReading()
{
    auto* socket = new QTcpSocket(FWorker);
    auto* timer = new QTimer(FWorker);
    auto parser = std::make_shared<TMjpegParser>(FOptions.Limits);
    auto sinceBytes = std::make_shared<QElapsedTimer>();
    sinceBytes->start();
    const QUrl url = FTarget;
    const QString where = QStringLiteral("%1:%2").arg(url.host()).arg(url.port(80));
    const auto fail = [this, socket, timer](const QString& error) {
        SetError(error); // first: aborting reports a disconnection of its own
        timer->stop();
        socket->abort();
    };

    QObject::connect(socket, &QTcpSocket::connected, FWorker, [url, socket, sinceBytes] {
        sinceBytes->start();
        QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
        if (path.isEmpty())
            path = "/";
        if (url.hasQuery())
            path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: " + url.host().toLatin1();
        if (url.port() > 0)
            request += ':' + QByteArray::number(url.port());
        request += "\r\nUser-Agent: Tessaline\r\n"
                   "Accept: multipart/x-mixed-replace, image/jpeg, */*\r\n"
                   "Connection: close\r\n";
        if (!url.userName().isEmpty()) {
            const QByteArray credentials =
                (url.userName() + QLatin1Char(':') + url.password()).toUtf8();
            request += "Authorization: Basic " + credentials.toBase64() + "\r\n";
        }
        request += "\r\n";
        socket->write(request);
    });
    QObject::connect(socket, &QTcpSocket::readyRead, FWorker, [=] {
        sinceBytes->start();
        while (socket->bytesAvailable() > 0) {
            const QByteArray chunk = socket->read(256 * 1024);
            if (chunk.isEmpty())
                break;
            if (!parser->Feed(chunk.constData(), size_t(chunk.size()))) {
                if (parser->Redirected()) {
                    const QString cause = Redirect(url, parser->Location());
                    if (cause.isEmpty()) {
                        // This socket is done with: the next one reads the new address.
                        socket->disconnect();
                        timer->stop();
                        socket->abort();
                        socket->deleteLater();
                        timer->deleteLater();
                        QMetaObject::invokeMethod(
                            FWorker, [this] { StartReading(); }, Qt::QueuedConnection);
                        return;
                    }
                    fail(QString::fromStdString(parser->Error()) + cause);
                    return;
                }
                fail(QString::fromStdString(parser->Error()));
                return;
            }
            std::string jpeg;
            bool any = false;
            QByteArray newest;
            while (parser->TakeFrame(jpeg)) {
                newest = QByteArray(jpeg.data(), qsizetype(jpeg.size()));
                any = true;
            }
            if (any) {
                const qint64 now = CameraClockUs();
                {
                    std::lock_guard<std::mutex> lock(FMutex);
                    FLatest = newest;
                    FLatestUs = now;
                    ++FLatestIndex;
                }
                FChanged.notify_all();
            }
        }
    });
    QObject::connect(
        socket, &QTcpSocket::errorOccurred, FWorker, [=](QAbstractSocket::SocketError code) {
            if (code == QAbstractSocket::RemoteHostClosedError)
                return; // disconnected says it
            fail(QStringLiteral("无法连接相机 %1: %2").arg(where, SocketErrorText(code)));
        });
    QObject::connect(socket, &QTcpSocket::disconnected, FWorker, [=] {
        if (parser->State() == TMjpegParser::TState::Ended)
            fail(QStringLiteral("相机视频流已结束: %1").arg(where));
        else if (parser->State() == TMjpegParser::TState::Body)
            fail(QStringLiteral("相机视频流已断开: %1").arg(where));
        else
            fail(QStringLiteral("相机 %1 没有给出视频流就断开了").arg(where));
    });
    const int connectTimeout = FOptions.ConnectTimeoutMs;
    const int stallTimeout = FOptions.StallTimeoutMs;
    QObject::connect(timer, &QTimer::timeout, FWorker, [=] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            if (sinceBytes->elapsed() > connectTimeout)
                fail(QStringLiteral("连接相机 %1 超时").arg(where));
        } else if (sinceBytes->elapsed() > stallTimeout) {
            fail(
                QStringLiteral("相机 %1 秒没有送来数据: %2").arg(stallTimeout / 1000.0).arg(where));
        }
    });
    timer->start(100);
    socket->setReadBufferSize(1024 * 1024);
    socket->connectToHost(url.host(), quint16(url.port(80)));
}

qint64 TMjpegHttpSource::DamagedFrames() const
{
    return FDamaged;
}

bool TMjpegHttpSource::NextFrame(TCameraFrame* frame, int timeoutMs, QString* error)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    QString decodeError;
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        if (!FThread) {
            if (error)
                *error = QStringLiteral("相机未打开");
            return false;
        }
        FChanged.wait_until(lock, deadline,
                            [this] { return FLatestIndex > FReturnedIndex || !FError.isEmpty(); });
        if (FLatestIndex > FReturnedIndex) {
            const QByteArray jpeg = FLatest;
            const qint64 index = FLatestIndex;
            const qint64 receivedUs = FLatestUs;
            FReturnedIndex = index;
            lock.unlock();
            QImage image;
            if (DecodeJpegFrame(jpeg, &image, &decodeError)) {
                frame->Image = std::move(image);
                frame->ReceivedUs = receivedUs;
                frame->Index = index;
                return true;
            }
            lock.lock();
            ++FDamaged;
            continue; // a damaged frame: wait for the next one
        }
        if (error) {
            if (!FError.isEmpty())
                *error = FError;
            else if (!decodeError.isEmpty())
                *error = QStringLiteral("%1 (损坏的画面已有 %2 帧)")
                             .arg(decodeError)
                             .arg(FDamaged.load());
            else
                *error = QStringLiteral("%1 毫秒内没有新的相机画面").arg(timeoutMs);
        }
        return false;
    }
}
