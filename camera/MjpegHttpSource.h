// Frames from an MJPEG stream over HTTP: what phone camera apps, IP cameras and the practice
// card's simulated camera serve. A thread of its own reads the stream as it comes, so that the
// newest frame is always at hand and its arrival time is known; frames are decoded only when
// they are asked for.
#pragma once

#include "camera/FrameSource.h"
#include "camera/MjpegParser.h"

#include <QByteArray>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <mutex>

class QObject;
class QThread;

struct TMjpegHttpOptions {
    int ConnectTimeoutMs = 5000;
    int StallTimeoutMs = 5000;       // no byte for this long: the stream is taken as lost
    int FirstFrameTimeoutMs = 10000; // Open waits this long for the first frame
    TMjpegLimits Limits;
};

class TMjpegHttpSource : public TFrameSource {
public:
    explicit TMjpegHttpSource(const QString& url, TMjpegHttpOptions options = {});
    ~TMjpegHttpSource() override;

    bool Open(QString* error) override;
    void Close() override;
    bool NextFrame(TCameraFrame* frame, int timeoutMs, QString* error) override;
    QString Description() const override;
    // Phone camera apps that serve MJPEG (IP Webcam and those alike) lock exposure and white
    // balance at the stream's host on /settings/exposure_lock and /settings/whitebalance_lock.
    bool HoldSettings(bool hold) override;

    // Whether url can name a stream (http, a host); otherwise why not.
    static bool CheckUrl(const QString& url, QString* error);
    // Frames received whole that did not decode (a truncated or damaged JPEG), since Open.
    qint64 DamagedFrames() const override;

    // Redirects (301, 302, 303, 307, 308) followed to another http:// address, at most.
    static constexpr int kMaxRedirects = 5;

private:
    struct TShared;
    void StartReading(); // in the reader thread
    void SetError(const QString& error);
    // Takes the stream's new address from a redirect at from; an empty text, or why it is not
    // followed. In the reader thread.
    QString Redirect(const QUrl& from, const std::string& location);

    QUrl FUrl;
    QUrl FTarget;       // where the stream is read: FUrl, or where redirects led
    int FRedirects = 0; // followed since Open
    TMjpegHttpOptions FOptions;
    QThread* FThread = nullptr;
    QObject* FWorker = nullptr; // lives in FThread; the socket and timer are its children

    std::mutex FMutex;
    std::condition_variable FChanged;
    QByteArray FLatest; // newest complete JPEG
    qint64 FLatestUs = 0;
    qint64 FLatestIndex = 0;
    qint64 FReturnedIndex = 0;
    QString FError; // the stream has failed
    std::atomic<qint64> FDamaged{0};
};
