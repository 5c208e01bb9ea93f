#include "link/WiringCheck.h"

#include "design/GroupColours.h"
#include "link/CommSettings.h"
#include "link/PointIndication.h"

#include <algorithm>

TChain ChainPoints(const TGroupChain& chain)
{
    TChain points;
    points.reserve(size_t(chain.Count));
    for (const TChainLink& link : chain.Links) {
        if (points.empty() || points.back() != link.Point)
            points.push_back(link.Point);
    }
    return points;
}

int NextChainPoint(const TChain& chain, int n)
{
    const auto it = std::upper_bound(chain.begin(), chain.end(), n);
    return it == chain.end() ? 0 : *it;
}

int PreviousChainPoint(const TChain& chain, int n)
{
    const auto it = std::lower_bound(chain.begin(), chain.end(), n);
    return it == chain.begin() ? 0 : *(it - 1);
}

// The groups' own colours (GroupColours.h), red in the low byte.
const std::array<uint32_t, kGroupCount> kGroupColours = [] {
    std::array<uint32_t, kGroupCount> colours{};
    for (int g = 0; g < kGroupCount; ++g)
        colours[size_t(g)] = CardGroupColour(g);
    return colours;
}();

namespace {

void AddPixel(TCardCalls& calls, int n, int group, int p08p16, uint32_t colour)
{
    if (!PointInRange(n))
        return;
    const TControllerPixel pixel = PointPixel(n, group, p08p16);
    TCardCall call;
    call.Kind = TCardCall::SetPixel;
    call.X = pixel.X;
    call.Y = pixel.Y;
    call.Colour = colour;
    call.Group = int16_t(group);
    call.Point = n;
    calls.push_back(call);
}

} // namespace

TCardCalls PointCalls(int n, int group, int p08p16, uint32_t colour)
{
    TCardCalls calls = AllOffCalls();
    AddPixel(calls, n, group, p08p16, colour);
    return calls;
}

TCardCalls ChainCalls(const TChain& chain, int group, int p08p16, uint32_t colour)
{
    TCardCalls calls = AllOffCalls();
    calls.reserve(chain.size() + 1);
    for (int n : chain)
        AddPixel(calls, n, group, p08p16, colour);
    return calls;
}

TCardCalls AllGroupsCalls(const std::array<TChain, kGroupCount>& chains, int p08p16)
{
    TCardCalls calls = AllOffCalls();
    for (int g = 0; g < kGroupCount; ++g) {
        for (int n : chains[size_t(g)])
            AddPixel(calls, n, g, p08p16, kGroupColours[size_t(g)]);
    }
    return calls;
}

TCardCalls AllOffCalls()
{
    return TCardCalls{TCardCall{}};
}

int32_t RunCardCalls(const TDV_Dll& dll, const TCardCalls& calls,
                     const std::function<bool(size_t)>& proceed, size_t* done)
{
    size_t count = 0;
    int32_t result = 0;
    for (const TCardCall& call : calls) {
        if (proceed && !proceed(count))
            break;
        result = call.Kind == TCardCall::ClrScr
                     ? dll.DV_ClrScr(kLinkNumber, 0)
                     : dll.DV_SetPixel(kLinkNumber, call.X, call.Y, call.Colour);
        if (result != 0)
            break;
        ++count;
    }
    if (done)
        *done = count;
    return result;
}

int TChase::Start(const TChain& chain, int from, int64_t now)
{
    FChain = chain;
    FIndex = -1;
    FWaiting = false;
    FFailed = false;
    FState = Stopped;
    if (FChain.empty())
        return 0;
    const auto it = std::lower_bound(FChain.begin(), FChain.end(), from);
    FState = Running;
    return Send(it == FChain.end() ? 0 : int(it - FChain.begin()), now);
}

int TChase::Due(int64_t now)
{
    if (FState != Running || FWaiting || now < FSentAt + FIntervalMs)
        return 0;
    if (FIndex + 1 >= int(FChain.size())) {
        FState = Stopped;
        return 0;
    }
    return Send(FIndex + 1, now);
}

void TChase::Answered(bool ok)
{
    if (!FWaiting)
        return;
    FWaiting = false;
    if (!ok) {
        FFailed = true;
        FState = Stopped;
    }
}

void TChase::Pause()
{
    if (FState == Running)
        FState = Paused;
}

void TChase::Resume()
{
    if (FState == Paused)
        FState = Running;
}

int TChase::Step(int direction, int64_t now)
{
    if (FState != Paused || FWaiting || direction == 0)
        return 0;
    const int index = FIndex + (direction > 0 ? 1 : -1);
    if (index < 0 || index >= int(FChain.size()))
        return 0;
    return Send(index, now);
}

void TChase::Stop()
{
    FState = Stopped;
}

void TChase::SetInterval(int ms)
{
    FIntervalMs = std::clamp(ms, kMinIntervalMs, kMaxIntervalMs);
}

int64_t TChase::TimeToNext(int64_t now) const
{
    if (FState != Running || FWaiting)
        return -1;
    return std::max<int64_t>(0, FSentAt + FIntervalMs - now);
}

int TChase::Send(int index, int64_t now)
{
    FIndex = index;
    FWaiting = true;
    FSentAt = now;
    return FChain[size_t(index)];
}
