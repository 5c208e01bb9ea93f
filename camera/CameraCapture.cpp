#include "camera/CameraCapture.h"

#include "link/LinkWorker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <thread>

TCaptureCard::~TCaptureCard() = default;

TLinkWorkerCard::TLinkWorkerCard(TLinkWorker& worker) : FWorker(worker)
{
    // Direct: the worker's thread records the end, the waiting Show wakes up.
    FConnection =
        QObject::connect(&worker, &TLinkWorker::Finished,
                         [this](TLinkRequestId id, int32_t result, bool cancelled, bool skipped) {
                             {
                                 std::lock_guard<std::mutex> lock(FMutex);
                                 // Kept under the request's id until Show collects it, so an end
                                 // that arrives before Show begins to wait is not lost. A
                                 // cancelled or skipped request counts as not completed, whatever
                                 // its result.
                                 FFinished[id] = {result, !cancelled && !skipped};
                             }
                             FDone.notify_all();
                         });
}

TLinkWorkerCard::~TLinkWorkerCard()
{
    // The callback uses this object's members, so it is cut off before they go. No Show may still
    // be waiting here: its end would no longer be recorded, and the wait has no timeout.
    QObject::disconnect(FConnection);
    FWorker.CancelKind(QStringLiteral("camera"));
    FWorker.WaitIdle(3000);
}

// Blocks the caller until the worker reports the end of the posted request, and needs a non-null
// error. Once Stop was called the card refuses every later Show, as FStopped is never reset.
bool TLinkWorkerCard::Show(const std::vector<TLinkCall>& calls, QString* error)
{
    TLinkRequest request;
    request.Kind = QStringLiteral("camera");
    request.Calls = calls;
    request.StopOnFailure = true;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (FStopped) {
            *error = QStringLiteral("stopped");
            return false;
        }
    }
    // Posted without FMutex held, because the callback that reports the end takes the same lock.
    const TLinkRequestId id = FWorker.Post(std::move(request));
    std::unique_lock<std::mutex> lock(FMutex);
    // The condition looks for this id alone, so wake-ups for other requests just wait on.
    FDone.wait(lock, [&] { return FFinished.count(id) != 0; });
    const auto done = FFinished[id];
    FFinished.erase(id);
    // Read again after the wait and before the result: a request cancelled by Stop is then
    // reported as stopped, not as a closed link.
    if (FStopped) {
        *error = QStringLiteral("stopped");
        return false;
    }
    if (!done.second) {
        *error = QStringLiteral("the link to the card is not open");
        return false;
    }
    if (done.first != 0) {
        *error = QStringLiteral("the card did not answer (result %1)").arg(done.first);
        return false;
    }
    return true;
}

void TLinkWorkerCard::Stop()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // Set before the cancel, so that a Show woken by the cancelled request already finds the
        // flag.
        FStopped = true;
    }
    FWorker.CancelKind(QStringLiteral("camera"));
}

namespace {

struct TBuffered {
    // Compared directly with CameraClockUs, so the source's stamps must be on that clock.
    qint64 ReceivedUs = 0;
    qint64 Index = 0;
    // Shared, so copying a buffered entry into another list doesn't copy its grey levels.
    std::shared_ptr<TGreyFrame> Grey;
    QImage Image;
};

// Frames read on a thread of their own, so that none is missed while the card works.
class TFrameReader {
public:
    TFrameReader(TFrameSource& source) : FSource(source)
    {
        FThread = std::thread([this] { Loop(); });
    }
    ~TFrameReader()
    {
        FQuit = true;
        FThread.join();
    }
    // Frames received since the last call.
    std::vector<TBuffered> Take()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        std::vector<TBuffered> out;
        out.swap(FNew);
        return out;
    }
    // Why the source gave no frame the last time it gave none ("no frame in time" included);
    // a source that stays silent ends the run by the capture's own time-out.
    QString LastError()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FError;
    }
    // Frames from now on come without their colour picture (only the all-on frame's is kept).
    void DropPictures() { FKeepPictures = false; }

private:
    void Loop()
    {
        while (!FQuit) {
            TCameraFrame frame;
            QString error;
            const qint64 asked = CameraClockUs();
            if (!FSource.NextFrame(&frame, 100, &error)) {
                {
                    std::lock_guard<std::mutex> lock(FMutex);
                    FError = error;
                }
                // A source that failed for good answers at once: not asked again at once.
                if (CameraClockUs() - asked < 20000)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            TBuffered b;
            b.ReceivedUs = frame.ReceivedUs;
            b.Index = frame.Index;
            b.Grey = std::make_shared<TGreyFrame>(TGreyFrame::From(frame.Image));
            if (FKeepPictures)
                b.Image = frame.Image;
            std::lock_guard<std::mutex> lock(FMutex);
            FNew.push_back(std::move(b));
            if (FNew.size() > 256)
                FNew.erase(FNew.begin());
        }
    }

    TFrameSource& FSource;
    std::thread FThread;
    std::atomic<bool> FQuit{false};
    std::atomic<bool> FKeepPictures{true};
    std::mutex FMutex;
    std::vector<TBuffered> FNew;
    QString FError;
};

// The overall light of b against a (b is about gain times a where no LED changed): a camera's
// automatic exposure moves it from frame to frame.
double LightGain(const TGreyFrame& a, const TGreyFrame& b)
{
    if (a.Level.size() != b.Level.size())
        return 1;
    std::vector<float> ratio;
    ratio.reserve(a.Level.size() / 11 + 1);
    for (size_t i = 0; i < a.Level.size(); i += 11)
        if (a.Level[i] >= 24 && b.Level[i] >= 24 && a.Level[i] < 250 && b.Level[i] < 250)
            ratio.push_back(float(b.Level[i]) / float(a.Level[i]));
    // Most of the picture must be lit background, or the lit pixels are LEDs (a dark room,
    // where the exposure moves few levels): the light is then taken as it is.
    if (ratio.size() < a.Level.size() / 22)
        return 1;
    std::nth_element(ratio.begin(), ratio.begin() + long(ratio.size() / 2), ratio.end());
    return std::clamp(double(ratio[ratio.size() / 2]), 0.25, 4.0);
}

// b less a at gain times a's light, high-passed: the change of what is small in the picture
// (LEDs), not of the light that moves over all of it (exposure, white balance, flare).
std::vector<int16_t> Change(const TGreyFrame& a, const TGreyFrame& b)
{
    const float g = float(LightGain(a, b));
    std::vector<int16_t> d(a.Level.size());
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = int16_t(std::lround(float(b.Level[i]) - g * float(a.Level[i])));
    HighPass(d, a.Width, a.Height, 8);
    return d;
}

// Pixels that changed by more than threshold levels, the overall light's change aside;
// brighter: only those that became brighter.
int ChangedPixels(const TGreyFrame& a, const TGreyFrame& b, int threshold, bool brighter = false)
{
    if (a.Level.size() != b.Level.size())
        return int(a.Level.size());
    int n = 0;
    for (int16_t v : Change(a, b))
        n += (brighter ? int(v) : std::abs(int(v))) > threshold ? 1 : 0;
    return n;
}

// Of the pixels that changed from a to b by more than threshold levels, those that came nearer
// their level in like (each against a's overall light).
int TowardPixels(const TGreyFrame& a, const TGreyFrame& b, const TGreyFrame& like, int threshold)
{
    if (a.Level.size() != b.Level.size() || a.Level.size() != like.Level.size())
        return 0;
    const std::vector<int16_t> moved = Change(a, b), left = Change(a, like);
    int n = 0;
    for (size_t i = 0; i < moved.size(); ++i)
        n += std::abs(int(moved[i])) > threshold &&
                     std::abs(int(left[i]) - int(moved[i])) < std::abs(int(left[i]))
                 ? 1
                 : 0;
    return n;
}

// The light of the LED at a seed against its surroundings: its 3 x 3 sum less the darkest of
// four 3 x 3 sums around it (a lit neighbour on one side aside).
int SeedContrast(const TGreyFrame& f, QPoint p, int reach)
{
    const int w = f.Width, h = f.Height;
    auto sum = [&](int cx, int cy) {
        int s = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                s += f.Level[size_t(std::clamp(cy + dy, 0, h - 1)) * size_t(w) +
                             size_t(std::clamp(cx + dx, 0, w - 1))];
        return s;
    };
    const int around = std::min({sum(p.x() - reach, p.y()), sum(p.x() + reach, p.y()),
                                 sum(p.x(), p.y() - reach), sum(p.x(), p.y() + reach)});
    return sum(p.x(), p.y()) - around;
}

// The mean level of a frame, from a sample of its pixels.
double MeanLevel(const TGreyFrame& f)
{
    double s = 0;
    size_t n = 0;
    for (size_t i = 0; i < f.Level.size(); i += 13, ++n)
        s += f.Level[i];
    return n ? s / double(n) : 0;
}

// A frame as seen at the LEDs: 3 x 3 sums at the seeds.
std::vector<int> Signature(const TSpotSeeds& seeds, const TGreyFrame& f)
{
    // The same 3 x 3 sums as the seeds' Amplitude, so the two can be compared without scaling.
    std::vector<int> v(seeds.Peaks.size());
    const int w = f.Width, h = f.Height;
    for (size_t i = 0; i < seeds.Peaks.size(); ++i) {
        int s = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = std::clamp(seeds.Peaks[i].x() + dx, 0, w - 1);
                const int y = std::clamp(seeds.Peaks[i].y() + dy, 0, h - 1);
                s += f.Level[size_t(y) * size_t(w) + size_t(x)];
            }
        v[i] = s;
    }
    return v;
}

struct TShown {
    int Frame = 0;
    qint64 StartUs = 0;
    qint64 DoneUs = 0;
    qint64 NextStartUs = 0; // 0: still shown
    qint64 HoldUs = 0;
    bool Expected = false; // the frame to take was known before it came
    bool Resolved = false;
};

} // namespace

TCameraCapture::TCameraCapture(TCaptureCard& card, TFrameSource& source, const TPatternPlan& plan,
                               const TCaptureOptions& options)
    : FCard(card), FSource(source), FPlan(plan), FOptions(options)
{
}

void TCameraCapture::Stop()
{
    FStop = true;
    FCard.Stop();
}

bool TCameraCapture::Run(TCaptureRun* run, QString* error)
{
    const qint64 started = CameraClockUs();
    // The plan the patterns follow: the one given, or it narrowed to the points that light.
    const TPatternPlan* plan = &FPlan;
    int total = int(plan->Frames().size());
    *run = TCaptureRun();
    run->Frames.assign(static_cast<size_t>(total), TGreyFrame());
    if (!FPlan.Valid() || total < 4) {
        *error = QStringLiteral("no points to capture");
        return false;
    }
    // The source's automatic adjustments held (where it can) from before the first frame read,
    // and given back however the run ends.
    struct THold {
        TFrameSource& Source;
        bool Held;
        ~THold()
        {
            if (Held)
                Source.HoldSettings(false);
        }
    } held{FSource, FOptions.HoldSettings && FSource.HoldSettings(true)};
    run->Held = held.Held;
    TFrameReader reader(FSource);
    std::deque<TBuffered> buffer;
    bool keepPictures = true;
    // When the last frames arrived, by the source's count: the camera's frames come on a steady
    // grid, late by the delivery's jitter.
    std::deque<std::pair<qint64, qint64>> arrivals;
    auto pull = [&]() {
        for (TBuffered& b : reader.Take()) {
            arrivals.emplace_back(b.ReceivedUs, b.Index);
            if (arrivals.size() > 48)
                arrivals.pop_front();
            if (OnFrame)
                OnFrame(b.Grey);
            if (!keepPictures)
                b.Image = QImage();
            buffer.push_back(std::move(b));
        }
        while (buffer.size() > 160)
            buffer.pop_front();
    };
    // Why frames stopped coming, for the error that ends the run.
    auto silent = [&](const QString& why) {
        const QString last = reader.LastError();
        return last.isEmpty() ? why : why + QStringLiteral(": ") + last;
    };
    auto fail = [&](const QString& why) {
        *error = why;
        QString ignored;
        if (!FStop)
            FCard.Show({TLinkCall::MakeClrScr()}, &ignored);
        return false;
    };
    auto stopped = [&]() { return FStop.load(); };
    auto sleepMs = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    auto show = [&](int frame, QString* why) {
        const auto& calls = plan->Frames()[size_t(frame)].Calls;
        run->CardCalls += int(calls.size());
        return FCard.Show(calls, why);
    };

    // The camera's frame interval.
    {
        const qint64 until = CameraClockUs() + qint64(FOptions.FrameTimeoutMs) * 1000;
        while (buffer.size() < 8) {
            if (stopped())
                return fail(QStringLiteral("stopped"));
            pull();
            if (CameraClockUs() > until)
                return fail(silent(QStringLiteral("the camera delivers no frames")));
            sleepMs(2);
        }
        std::vector<qint64> steps;
        for (size_t i = 1; i < buffer.size(); ++i)
            steps.push_back(buffer[i].ReceivedUs - buffer[i - 1].ReceivedUs);
        std::sort(steps.begin(), steps.end());
        run->FrameIntervalUs = std::max<qint64>(1000, steps[steps.size() / 2]);
        // A camera still adjusting itself moves the light of a still picture.
        double low = 1e9, high = 0;
        for (size_t i = buffer.size() - 8; i < buffer.size(); ++i) {
            const double m = MeanLevel(*buffer[i].Grey);
            low = std::min(low, m);
            high = std::max(high, m);
        }
        run->Settling = high - low > std::max(3.0, 0.04 * high);
    }
    qint64 f = run->FrameIntervalUs;
    // A pixel counts as changed well above the noise between two frames of a still screen.
    int changeLevel = 12;
    {
        const TGreyFrame& a = *buffer[buffer.size() - 1].Grey;
        const TGreyFrame& b = *buffer[buffer.size() - 2].Grey;
        if (a.Level.size() == b.Level.size() && !a.Level.empty()) {
            std::vector<int> d;
            for (size_t i = 0; i < a.Level.size(); i += 7)
                d.push_back(std::abs(int(a.Level[i]) - int(b.Level[i])));
            std::nth_element(d.begin(), d.begin() + long(d.size() / 2), d.end());
            changeLevel = std::max(12, int(std::ceil(6 * 1.4826 * d[d.size() / 2])));
        }
    }
    // Pixels that differ between two frames of a still screen all the same (a bright room's
    // noise, the compression's blocks): a change is counted above them.
    int stillChanged = 0;
    for (size_t i = buffer.size() - 3; i + 1 < buffer.size(); ++i)
        stillChanged = std::max(stillChanged,
                                ChangedPixels(*buffer[i].Grey, *buffer[i + 1].Grey, changeLevel));

    // Latency: a change from all off to all on and back; the first of two equal frames after
    // the card's answer that shows the change wholly.
    TBuffered offFrame, onFrame;
    std::vector<qint64> latencies;
    // like: the frame the change must come back to (all off again), so that the end of the last
    // change (the last LEDs of all on lit late) is not taken for it.
    qint64 measureStart = 0, measureDone = 0;
    bool stalled = false;
    auto measure = [&](int frame, TBuffered* settled, const TGreyFrame* like) -> bool {
        QString why;
        const TGreyFrame before = buffer.empty() ? TGreyFrame() : *buffer.back().Grey;
        measureStart = CameraClockUs();
        if (!show(frame, &why)) {
            *error = why;
            return false;
        }
        const qint64 done = measureDone = CameraClockUs();
        const qint64 until = done + qint64(FOptions.MaxLatencyMs) * 1000;
        // Each frame is compared once: with the frame before the change, and with its next.
        std::map<qint64, std::pair<int, int>> compared; // by frame index: changed, moving
        while (true) {
            if (stopped()) {
                *error = QStringLiteral("stopped");
                return false;
            }
            pull();
            for (size_t i = 0; i + 1 < buffer.size(); ++i) {
                const TBuffered& a = buffer[i];
                if (a.ReceivedUs <= done || compared.count(a.Index))
                    continue;
                // All on lights LEDs: what went dark meanwhile (a point lit before the run,
                // cleared late) is no sign of it.
                const int changed = before.Level.empty()
                                        ? 1 << 30
                                        : ChangedPixels(before, *a.Grey, changeLevel, !like);
                const int moving = ChangedPixels(*a.Grey, *buffer[i + 1].Grey, changeLevel);
                compared[a.Index] = {changed, moving};
                // Whole: equal to the next frame, and either unlike the frame before the change
                // or (nothing visible changed) at least a latency bound past the answer.
                if (moving <= std::max(2, changed / 50) + 2 * stillChanged &&
                    changed > 8 + 10 * stillChanged &&
                    (!like ||
                     TowardPixels(before, *a.Grey, *like, changeLevel) >= changed - changed / 5)) {
                    *settled = a;
                    latencies.push_back(a.ReceivedUs - done - f / 2);
                    // It or the frame before it came long after its own predecessor: a frame
                    // delivered late (those after it follow in a burst), whose time says the
                    // change showed later than it did.
                    for (size_t j = i > 1 ? i - 1 : 1; j <= i; ++j)
                        if (buffer[j].ReceivedUs - buffer[j - 1].ReceivedUs > 3 * f)
                            stalled = true;
                    return true;
                }
            }
            if (CameraClockUs() > until) {
                *error = QStringLiteral("the camera shows no change of the screen");
                return false;
            }
            sleepMs(2);
        }
    };
    const qint64 calibrationStart = CameraClockUs();
    TGreyFrame offBefore;
    qint64 onStart = 0, onDone = 0, offStart = 0;
    // Measured again (twice at most) where a stalled delivery made a change look late.
    for (int attempt = 0; attempt < 3; ++attempt) {
        stalled = false;
        latencies.clear();
        {
            QString why;
            if (!show(0, &why))
                return fail(why);
            sleepMs(int(2 * f / 1000));
            pull();
        }
        offBefore = *buffer.back().Grey;
        if (!measure(1, &onFrame, nullptr))
            return fail(*error);
        onStart = measureStart, onDone = measureDone;
        // All on stays until it shows wholly: the frame taken as settled may lack the LEDs lit last
        // (by up to the calls' time), and the change to all off is judged from the last frame.
        {
            const qint64 whole =
                onDone + std::max<qint64>(0, latencies[0]) + (onDone - onStart) + 2 * f;
            while (CameraClockUs() < whole) {
                if (stopped())
                    return fail(QStringLiteral("stopped"));
                sleepMs(2);
            }
            pull();
        }
        if (!measure(0, &offFrame, &offBefore))
            return fail(*error);
        offStart = measureStart;
        if (!stalled)
            break;
    }
    {
        // The interval again, from the frames since the first call (frames queued before the
        // run may come in a burst); a gap in the source's count is a skipped frame.
        std::vector<qint64> steps;
        for (size_t i = 1; i < buffer.size(); ++i)
            if (buffer[i - 1].ReceivedUs >= calibrationStart &&
                buffer[i].Index > buffer[i - 1].Index)
                steps.push_back((buffer[i].ReceivedUs - buffer[i - 1].ReceivedUs) /
                                (buffer[i].Index - buffer[i - 1].Index));
        if (steps.size() >= 6) {
            std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
            f = run->FrameIntervalUs = std::max<qint64>(1000, steps[steps.size() / 2]);
        }
    }
    // The change to all off is one call, so it shows at once; all on is lit point by point while
    // its calls run, and a frame that lacks only the LEDs lit last can look settled up to those
    // calls' time before the card answered. So the second measurement holds, unless it is later
    // than that allows (its delivery stalled: a stall only makes a change look later).
    const qint64 measured = std::max<qint64>(
        0, latencies[1] <= latencies[0] + (onDone - onStart) + f ? latencies[1] : latencies[0]);
    qint64 latency = measured;
    {
        // The all-on frame: one exposed wholly between the last call of all on and the first of
        // all off, by the latency now known (the first settled frame may miss the last LEDs).
        const qint64 lo = onDone + measured + f / 2, hi = offStart + measured - f / 2;
        const double middle = 0.5 * double(lo + hi);
        const TBuffered* best = nullptr;
        for (const TBuffered& b : buffer)
            if (b.ReceivedUs >= lo && b.ReceivedUs <= hi &&
                (!best || std::abs(double(b.ReceivedUs) - middle) <
                              std::abs(double(best->ReceivedUs) - middle)))
                best = &b;
        if (best)
            onFrame = *best;
    }
    run->CalibratedUs = CameraClockUs() - started;
    std::deque<qint64> observed;
    run->Frames[0] = *offFrame.Grey;
    run->Frames[1] = *onFrame.Grey;
    run->Picture = onFrame.Image;
    // The frames of the patterns need their levels only.
    keepPictures = false;
    reader.DropPictures();
    for (TBuffered& b : buffer)
        b.Image = QImage();
    onFrame.Image = QImage();
    offFrame.Image = QImage();
    const TSpotSeeds seeds = FindSpotSeeds(run->Frames[0], run->Frames[1]);
    if (seeds.Peaks.empty())
        return fail(QStringLiteral("the camera sees no lit LED"));
    const double seedNoise = 15.0 * seeds.Noise;
    auto same = [&](const std::vector<int>& a, const std::vector<int>& b) {
        int differ = 0;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - b[i]) > std::max(seedNoise, 0.3 * seeds.Amplitude[i]))
                ++differ;
        return differ <= std::max<int>(1, int(a.size() / 50));
    };

    // Where the chains end: the points above half of those tried lit alone, and while none of
    // them shows, the points above half of that. Judged at the LEDs clear in the all-on frame,
    // each against its surroundings (the overall light follows the exposure).
    if (FOptions.FindChainEnds && plan->Options().MaxPoints / 2 >= FOptions.SmallestProbe) {
        const int reach = std::max(2, int(std::lround(0.5 * seeds.Spacing)));
        const double floor = 18.0 * seeds.Noise; // six times a 3 x 3 sum's noise
        // Contrasts against the all-off frame's, so that the room's own pattern counts not.
        std::vector<QPoint> clear;
        std::vector<int> dark;
        std::vector<double> litLevel;
        for (const QPoint& p : seeds.Peaks) {
            const int off = SeedContrast(run->Frames[0], p, reach);
            const int c = SeedContrast(run->Frames[1], p, reach) - off;
            // Clearly lit only: a faint one's surroundings move with the exposure as much.
            if (c > 2 * floor) {
                clear.push_back(p);
                dark.push_back(off);
                // A point lights at the pattern colour, above the all-on frame's dimmed one.
                litLevel.push_back(std::max(floor, 0.8 * c));
            }
        }
        auto lit = [&](const TGreyFrame& frame) {
            for (size_t i = 0; i < clear.size(); ++i)
                if (SeedContrast(frame, clear[i], reach) - dark[i] > litLevel[i])
                    return true;
            return false;
        };
        // The levels tried: half the points, a quarter, ... A level the lit places outnumber
        // (more than all chains could hold below it, reflections allowed for) is lit for sure.
        // From the lowest level left upward, the first that shows dark is where the chains end.
        const int most = plan->Options().MaxPoints;
        const double groups = double(plan->Options().Groups.size());
        std::vector<int> levels;
        for (int level = most / 2; level >= FOptions.SmallestProbe; level /= 2) {
            if (1.5 * groups * level < double(clear.size()))
                break;
            levels.insert(levels.begin(), level);
        }
        int bound = most;
        for (size_t k = 0; k < levels.size() && !clear.empty(); ++k) {
            const int above = levels[k];
            const std::vector<TLinkCall> calls = plan->ProbeCalls(above);
            run->CardCalls += int(calls.size());
            ++run->Probes;
            QString why;
            if (!FCard.Show(calls, &why))
                return fail(stopped() ? QStringLiteral("stopped") : why);
            // Lit as soon as one frame shows a point above; dark only well past the latency
            // (a latency measured short must not make a lit probe look dark).
            const qint64 shownUs = CameraClockUs();
            const qint64 until = shownUs + latency + std::max<qint64>(latency / 2, 60000) + 3 * f;
            // After a lit level, frames until the latency may still show it (it holds the
            // points above this one: at worst a dark level is taken for lit).
            qint64 judgedUs = k == 0 ? shownUs : shownUs + latency + f / 2;
            bool seen = false;
            while (!seen && CameraClockUs() < until) {
                if (stopped())
                    return fail(QStringLiteral("stopped"));
                sleepMs(2);
                pull();
                for (const TBuffered& b : buffer)
                    if (b.ReceivedUs > judgedUs) {
                        judgedUs = b.ReceivedUs;
                        if (lit(*b.Grey)) {
                            seen = true;
                            break;
                        }
                    }
            }
            if (!seen) {
                bound = above;
                break;
            }
        }
        if (bound < plan->Options().MaxPoints) {
            TPatternOptions narrowed = plan->Options();
            narrowed.MaxPoints = bound;
            run->Plan = std::make_shared<TPatternPlan>(narrowed);
            plan = run->Plan.get();
            total = int(plan->Frames().size());
            run->Frames.resize(size_t(total));
        }
    }

    run->ProbedUs = CameraClockUs() - started;

    // The patterns, one after another. Each is held until one frame surely exposed wholly
    // while it showed, whatever the frames' phase: two intervals and a margin.
    const qint64 hold = 2 * f + std::max<qint64>(15000, f / 2);
    // Where the frames' grid is steady, the frame to take is known before it comes: the first
    // expected a margin past the latency after the pattern showed. The pattern is then held
    // only until that frame's exposure is over, by the same margin. The margin is twice the
    // jitter of the last frames' arrivals about the grid (8 ms at least). False where the
    // arrivals are too few or too irregular to tell.
    auto expected = [&](qint64 shownUs, qint64* arrivalUs, qint64* marginUs) {
        const size_t n = arrivals.size();
        if (n < 16)
            return false;
        for (size_t i = 1; i < n; ++i)
            if (arrivals[i].second <= arrivals[i - 1].second)
                return false;
        // The grid's period: received time against the source's count, least squares.
        double meanIndex = 0, meanTime = 0;
        for (const auto& [time, index] : arrivals) {
            meanIndex += double(index - arrivals.front().second);
            meanTime += double(time - arrivals.front().first);
        }
        meanIndex /= double(n);
        meanTime /= double(n);
        double sii = 0, sit = 0;
        for (const auto& [time, index] : arrivals) {
            const double di = double(index - arrivals.front().second) - meanIndex;
            sii += di * di;
            sit += di * (double(time - arrivals.front().first) - meanTime);
        }
        const double period = sii > 0 ? sit / sii : 0;
        if (!(period > 0.8 * double(f) && period < 1.25 * double(f)))
            return false;
        // Its phase now: the median offset of the last frames from it.
        std::vector<double> offsets;
        for (size_t i = n - 9; i < n; ++i)
            offsets.push_back(
                double(arrivals[i].first - arrivals.front().first) - meanTime -
                period * (double(arrivals[i].second - arrivals.front().second) - meanIndex));
        std::vector<double> sorted = offsets;
        std::sort(sorted.begin(), sorted.end());
        const double phase = sorted[sorted.size() / 2];
        std::vector<double> spread;
        for (double o : offsets)
            spread.push_back(std::abs(o - phase));
        std::sort(spread.begin(), spread.end());
        // One late frame aside.
        const qint64 margin = std::max<qint64>(8000, qint64(2 * spread[spread.size() - 2]));
        const double base = double(arrivals.front().first) + meanTime + phase -
                            period * meanIndex; // at the first frame's index
        const double earliest = double(shownUs + latency + margin);
        const double k = std::ceil((earliest - base) / period);
        *arrivalUs = qint64(base + k * period);
        *marginUs = margin;
        return true;
    };
    std::deque<int> pending;
    for (int k = 2; k < total; ++k)
        pending.push_back(k);
    std::vector<TShown> shown;
    std::vector<TBuffered> taken{size_t(total)};
    std::vector<int> retakes(static_cast<size_t>(total), 0);
    std::vector<double> bestWeak(static_cast<size_t>(total), 2.0);
    int done = 2;
    size_t firstOpen = 0;
    // The card's time a call, from the all-on frame's calls.
    const double callUs =
        double(onDone - onStart) / double(std::max<size_t>(1, FPlan.Frames()[1].Calls.size()));
    std::deque<std::pair<qint64, int>> paced; // when the last frames were taken, and how many
    auto progress = [&]() {
        if (!OnProgress)
            return;
        TCaptureProgress p;
        p.Done = done;
        p.Total = total;
        const qint64 now = CameraClockUs();
        p.ElapsedUs = now - started;
        p.Settling = run->Settling;
        // The time left from the pace the patterns are taken at lately (their calls, holds and
        // retakes as they are now), before that from the hold and the calls' time measured on
        // the all-on frame; a pattern is taken a latency after it was shown: that wait is
        // counted once.
        double perFrame = double(hold) + callUs * double(plan->Frames()[2].Calls.size());
        if (done >= 4) {
            paced.emplace_back(now, done);
            if (paced.size() > 5)
                paced.pop_front();
        }
        if (paced.size() >= 3)
            perFrame = double(paced.back().first - paced.front().first) /
                       double(paced.back().second - paced.front().second);
        p.LeftUs = qint64(perFrame * (total - done)) + (done < total ? latency : 0);
        OnProgress(p);
    };
    progress();

    // Takes the frame for a shown pattern once the camera has delivered past its window.
    auto resolve = [&](TShown& s, qint64 now) -> int { // 1 taken, 0 wait, -1 none: retake
        const qint64 end = s.NextStartUs ? s.NextStartUs : s.DoneUs + s.HoldUs;
        const qint64 lo = s.DoneUs + latency, hi = end + latency - f;
        const bool past = !buffer.empty() && buffer.back().ReceivedUs > hi + f / 2;
        if (!past && now < hi + qint64(FOptions.FrameTimeoutMs) * 1000)
            return 0;
        const double middle = 0.5 * double(lo + hi);
        int best = -1;
        for (size_t i = 0; i < buffer.size(); ++i) {
            const qint64 r = buffer[i].ReceivedUs;
            if (r < lo || r > hi)
                continue;
            if (best < 0 ||
                std::abs(r - middle) < std::abs(buffer[size_t(best)].ReceivedUs - middle))
                best = int(i);
        }
        if (best < 0)
            return -1;
        // The run of equal frames around it tells where the pattern really showed.
        const std::vector<int> sig = Signature(seeds, *buffer[size_t(best)].Grey);
        size_t a = size_t(best), b = size_t(best);
        while (a > 0 && same(Signature(seeds, *buffer[a - 1].Grey), sig))
            --a;
        while (b + 1 < buffer.size() && same(Signature(seeds, *buffer[b + 1].Grey), sig))
            ++b;
        const double seen = 0.5 * double(buffer[a].ReceivedUs + buffer[b].ReceivedUs);
        // A run centred more than a frame away is another pattern's (the latency already off):
        // taken as a measurement it would draw the latency further away. A window of one
        // expected frame says nothing of the latency: where the run lies in it is the phase.
        if (!s.Expected && a > 0 && b + 1 < buffer.size() && std::abs(seen - middle) <= double(f)) {
            // The latency this run of frames says; the median of the last few is taken (a stale
            // or dropped frame cuts a run short), kept near the measured one.
            observed.push_back(latency + qint64(seen - middle));
            if (observed.size() > 9)
                observed.pop_front();
            std::vector<qint64> sorted(observed.begin(), observed.end());
            std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2),
                             sorted.end());
            latency = std::clamp(sorted[sorted.size() / 2], std::max<qint64>(0, measured - f),
                                 measured + 2 * f);
        }
        taken[size_t(s.Frame)] = buffer[size_t(best)];
        return 1;
    };
    // The last three latencies the patterns held long showed agree with the one in use.
    auto latencySettled = [&]() {
        if (observed.size() < 3)
            return false;
        for (size_t i = observed.size() - 3; i < observed.size(); ++i)
            if (std::abs(observed[i] - latency) > f / 4)
                return false;
        return true;
    };
    std::vector<int> resolvedOfPair(static_cast<size_t>(total), 0);
    std::vector<bool> pairMissed(static_cast<size_t>(total), false);
    int missedPairs = 0;
    auto requeuePair = [&](int bitFrame) {
        ++retakes[size_t(bitFrame)];
        run->Retakes += 2;
        pending.push_back(bitFrame);
        pending.push_back(bitFrame + 1);
    };
    // Judges a pair once both its frames are taken.
    auto judge = [&](int bitFrame) {
        const TPairCheck check = CheckPair(seeds, run->Frames[0], *taken[size_t(bitFrame)].Grey,
                                           *taken[size_t(bitFrame + 1)].Grey);
        const double weak = std::max(check.WeakFraction, check.WorstBand);
        if (weak < bestWeak[size_t(bitFrame)]) {
            bestWeak[size_t(bitFrame)] = weak;
            run->Frames[size_t(bitFrame)] = *taken[size_t(bitFrame)].Grey;
            run->Frames[size_t(bitFrame + 1)] = *taken[size_t(bitFrame + 1)].Grey;
        }
        if (check.Ok || retakes[size_t(bitFrame)] >= FOptions.MaxRetakes) {
            done += 2;
            progress();
        } else {
            requeuePair(bitFrame);
        }
    };
    qint64 lastFrameUs = CameraClockUs();
    auto work = [&](qint64 until) -> bool {
        do {
            if (stopped()) {
                *error = QStringLiteral("stopped");
                return false;
            }
            const size_t before = buffer.size();
            pull();
            const qint64 now = CameraClockUs();
            if (buffer.size() != before)
                lastFrameUs = now;
            else if (now - lastFrameUs > qint64(FOptions.FrameTimeoutMs) * 1000) {
                *error = silent(QStringLiteral("the camera stopped delivering frames"));
                return false;
            }
            while (firstOpen < shown.size()) {
                TShown& s = shown[firstOpen];
                const int r = resolve(s, now);
                if (r == 0)
                    break;
                s.Resolved = true;
                ++firstOpen;
                const int bitFrame = s.Frame % 2 == 0 ? s.Frame : s.Frame - 1;
                if (r < 0)
                    pairMissed[size_t(bitFrame)] = true;
                if (++resolvedOfPair[size_t(bitFrame)] < 2)
                    continue;
                resolvedOfPair[size_t(bitFrame)] = 0;
                if (pairMissed[size_t(bitFrame)]) {
                    // No frame in a window (dropped, or the camera stalled): shown again.
                    pairMissed[size_t(bitFrame)] = false;
                    if (++missedPairs > 4 * FOptions.MaxRetakes + total) {
                        *error = QStringLiteral("the camera drops too many frames");
                        return false;
                    }
                    requeuePair(bitFrame);
                } else {
                    judge(bitFrame);
                }
                taken[size_t(bitFrame)] = TBuffered();
                taken[size_t(bitFrame + 1)] = TBuffered();
            }
            // Frames older than any open window are no longer needed.
            const qint64 keep = firstOpen < shown.size() ? shown[firstOpen].DoneUs + latency - 3 * f
                                                         : CameraClockUs() - 3 * f;
            while (buffer.size() > 8 && buffer.front().ReceivedUs < keep)
                buffer.pop_front();
            if (CameraClockUs() >= until)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (true);
        return true;
    };

    while (!pending.empty() || firstOpen < shown.size()) {
        if (!pending.empty()) {
            const int k = pending.front();
            pending.pop_front();
            QString why;
            const qint64 start = CameraClockUs();
            if (!shown.empty() && shown.back().NextStartUs == 0)
                shown.back().NextStartUs = start;
            // The frames keep being taken while the card runs the calls: a pattern of many
            // points outlasts the frames kept at a time, the last pattern's window among them.
            bool shownOk = false;
            std::atomic<bool> finished{false};
            std::thread calls([&] {
                shownOk = show(k, &why);
                finished = true;
            });
            bool working = true;
            while (!finished) {
                if (working)
                    working = work(CameraClockUs() + 1000);
                else
                    sleepMs(1);
            }
            calls.join();
            if (!shownOk)
                return fail(stopped() ? QStringLiteral("stopped") : why);
            if (!working)
                return fail(*error);
            TShown s;
            s.Frame = k;
            s.StartUs = start;
            s.DoneUs = CameraClockUs();
            // A pattern shown again stays longer: its first frames came out of step.
            const int bitFrame = k % 2 == 0 ? k : k - 1;
            s.HoldUs = hold + retakes[size_t(bitFrame)] * (hold / 2);
            // Not before a few patterns held long have checked the latency measured at the start,
            // nor while the last of them disagree with it.
            qint64 arrival = 0, margin = 0;
            if (retakes[size_t(bitFrame)] == 0 && latencySettled() &&
                expected(s.DoneUs, &arrival, &margin) &&
                arrival + margin - latency + f - s.DoneUs < s.HoldUs) {
                s.HoldUs = arrival + margin - latency + f - s.DoneUs;
                s.Expected = true;
            }
            shown.push_back(s);
            ++run->Shown;
            if (!work(s.DoneUs + s.HoldUs))
                return fail(*error);
        } else {
            if (!work(CameraClockUs() + 5000))
                return fail(*error);
        }
    }
    QString ignored;
    FCard.Show({TLinkCall::MakeClrScr()}, &ignored);
    run->LatencyUs = latency;
    run->ElapsedUs = CameraClockUs() - started;
    return true;
}
