// A card and a camera simulated on this machine for the capture's tests and benchmarks: the
// card keeps the level of every LED with the time of each change (and may pass its calls on
// to a real card first), the camera delivers each frame a latency after its exposure, may drop
// frames, deliver stale ones or catch a change half way with a rolling shutter.
#pragma once

#include "camera/CameraCapture.h"
#include "tests/CameraScene.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

// The screen behind the card: every LED's level as the card's calls leave it, with the time of
// each change, so that the camera can see the screen as it stood at any moment.
class TSimulatedCard : public TCaptureCard {
public:
    // forward: a card that runs the calls first (the screen changes once it answered).
    TSimulatedCard(const std::vector<TSceneLed>& leds, int p08p16, TCaptureCard* forward = nullptr)
        : FRows(p08p16 ? 16 : 8), FForward(forward)
    {
        for (size_t i = 0; i < leds.size(); ++i)
            FIndex[leds[i].Group * 4096 + leds[i].Point] = i;
        FLevels.assign(leds.size(), 0.0);
        FHistory.push_back({0, FLevels});
    }

    bool Show(const std::vector<TLinkCall>& calls, QString* error) override
    {
        if (FStopped) {
            *error = QStringLiteral("stopped");
            return false;
        }
        if (FForward && !FForward->Show(calls, error))
            return false;
        // The calls take a while: the first half changes the screen, then the rest.
        const size_t half = calls.size() / 2;
        for (size_t k = 0; k < calls.size(); ++k) {
            Apply(calls[k]);
            if (k + 1 == half || k + 1 == calls.size()) {
                std::this_thread::sleep_for(std::chrono::microseconds(CallsUs / 2));
                std::lock_guard<std::mutex> lock(FMutex);
                FHistory.push_back({CameraClockUs(), FLevels});
            }
        }
        ++Shows;
        return true;
    }
    void Stop() override
    {
        FStopped = true;
        if (FForward)
            FForward->Stop();
    }

    // The screen at time t.
    std::vector<double> At(qint64 t)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        for (auto it = FHistory.rbegin(); it != FHistory.rend(); ++it)
            if (it->first <= t)
                return it->second;
        return FHistory.front().second;
    }

    int CallsUs = 1500;
    std::atomic<int> Shows{0};

private:
    void Apply(const TLinkCall& call)
    {
        if (call.Kind == TLinkCall::ClrScr) {
            std::fill(FLevels.begin(), FLevels.end(), 0.0);
            return;
        }
        const int group = call.Args[1] / FRows,
                  point = call.Args[0] * FRows + call.Args[1] % FRows + 1;
        const auto it = FIndex.find(group * 4096 + point);
        if (it != FIndex.end())
            FLevels[it->second] = double(call.Args[2] & 0xFF) / 255.0;
    }

    int FRows;
    TCaptureCard* FForward;
    std::unordered_map<int, size_t> FIndex;
    std::vector<double> FLevels;
    std::mutex FMutex;
    std::deque<std::pair<qint64, std::vector<double>>> FHistory;
    std::atomic<bool> FStopped{false};
};

struct TCameraBehaviour {
    qint64 IntervalUs = 10000;
    qint64 ExposureUs = 6000;
    qint64 LatencyUs = 35000;
    int DropEvery = 0;           // every n-th frame never arrives
    int DropRun = 1;             // ... nor the DropRun - 1 frames after it
    int StaleEvery = 0;          // every n-th frame shows an older picture
    bool RollingShutter = false; // the top half exposed an exposure earlier than the bottom
    // The first frame that shows the screen dark again after it was lit is delivered this late,
    // the frames after it held behind it (a stalled network).
    qint64 StallUs = 0;
};

class TSimulatedCamera : public TFrameSource {
public:
    TSimulatedCamera(TSimulatedCard& card, TCameraScene& scene, const TCameraBehaviour& b)
        : FCard(card), FScene(scene), FBehaviour(b)
    {
    }
    bool Open(QString*) override
    {
        FStart = CameraClockUs();
        return true;
    }
    void Close() override {}
    QString Description() const override { return QStringLiteral("simulated"); }
    // A camera whose adjustments can be held counts the holds and their ends.
    bool HoldSettings(bool hold) override
    {
        if (!CanHold)
            return false;
        (hold ? Holds : Releases)++;
        return true;
    }
    bool CanHold = false;
    std::atomic<int> Holds{0}, Releases{0};

    // No frame in time is an error with a text, as with every real source.
    bool NextFrame(TCameraFrame* frame, int timeoutMs, QString* error) override
    {
        for (;;) {
            ++FIndex;
            const qint64 end = FStart + FIndex * FBehaviour.IntervalUs;
            qint64 arrival = end + FBehaviour.LatencyUs;
            const bool held = arrival < FHeldUntil;
            if (held)
                arrival = FHeldUntil;
            const qint64 now = CameraClockUs();
            if (arrival > now + qint64(timeoutMs) * 1000) {
                --FIndex;
                std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
                *error = QStringLiteral("no frame in time");
                return false;
            }
            if (arrival > now)
                std::this_thread::sleep_for(std::chrono::microseconds(arrival - now));
            if (FBehaviour.DropEvery && FIndex % FBehaviour.DropEvery < FBehaviour.DropRun)
                continue;
            // A live camera keeps no backlog: frames long due are dropped.
            if (!held && arrival < now - 2 * FBehaviour.IntervalUs)
                continue;
            QImage image;
            {
                // What the screen showed through the exposure: the mean of its start and end.
                // A stale frame shows the screen of three frames before.
                const qint64 stale = FBehaviour.StaleEvery && FIndex % FBehaviour.StaleEvery == 0
                                         ? 3 * FBehaviour.IntervalUs
                                         : 0;
                const qint64 start = end - stale - FBehaviour.ExposureUs;
                std::vector<double> a = FCard.At(start), b = FCard.At(end - stale);
                if (FBehaviour.RollingShutter) {
                    const std::vector<double> early = FCard.At(start - FBehaviour.ExposureUs);
                    for (size_t i = 0; i < a.size(); ++i)
                        if (FScene.Leds()[i].Camera.y() < 60)
                            a[i] = b[i] = early[i];
                }
                for (size_t i = 0; i < a.size(); ++i)
                    a[i] = 0.5 * (a[i] + b[i]);
                image = FScene.Render(a);
                if (FBehaviour.StallUs && !FStalled) {
                    const bool lit =
                        std::any_of(b.begin(), b.end(), [](double v) { return v > 0; });
                    FSeenLit |= lit;
                    if (!lit && FSeenLit) {
                        FStalled = true;
                        FHeldUntil = CameraClockUs() + FBehaviour.StallUs;
                        std::this_thread::sleep_for(std::chrono::microseconds(FBehaviour.StallUs));
                    }
                }
            }
            frame->Image = image;
            frame->ReceivedUs = CameraClockUs();
            frame->Index = FIndex;
            return true;
        }
    }

private:
    TSimulatedCard& FCard;
    TCameraScene& FScene;
    TCameraBehaviour FBehaviour;
    qint64 FStart = 0;
    qint64 FIndex = 0;
    qint64 FHeldUntil = 0;
    bool FSeenLit = false, FStalled = false;
};
