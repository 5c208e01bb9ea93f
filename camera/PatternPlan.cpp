#include "camera/PatternPlan.h"

#include "design/DesignModel.h"
#include "link/PointIndication.h"

#include <algorithm>

namespace {

int CheckedBits(const TPatternOptions& options)
{
    const int points = std::clamp(options.MaxPoints, 1, kMaxCells);
    return TCameraCode::BitsFor(uint32_t(points) *
                                uint32_t(std::max<size_t>(1, options.Groups.size())));
}

} // namespace

TPatternPlan::TPatternPlan(const TPatternOptions& options)
    : FOptions(options), FCode(CheckedBits(options))
{
    FOptions.MaxPoints = std::clamp(options.MaxPoints, 1, kMaxCells);
    std::vector<int> sorted = FOptions.Groups;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty() || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() ||
        sorted.front() < 0 || sorted.back() >= kGroupCount)
        return;
    FValid = true;
    for (int g : FOptions.Groups)
        for (int p = 1; p <= FOptions.MaxPoints; ++p)
            FPoints.push_back({g, p});

    std::vector<TLinkCall> pixels;
    pixels.reserve(FPoints.size());
    for (const TPatternPoint& point : FPoints) {
        pixels.push_back(TLinkCall::MakePoint(point.Point, point.Group, FOptions.P08P16, 0));
    }
    auto frame = [&](TPatternFrame::TKind kind, int bit, auto lit, uint32_t colour) {
        TPatternFrame f;
        f.Kind = kind;
        f.BitIndex = bit;
        f.Calls.push_back(TLinkCall::MakeClrScr());
        for (size_t i = 0; i < FPoints.size(); ++i)
            if (lit(uint32_t(i))) {
                TLinkCall call = pixels[i];
                call.Args[2] = int32_t(colour);
                f.Calls.push_back(call);
            }
        FFrames.push_back(std::move(f));
    };
    frame(
        TPatternFrame::Off, -1, [](uint32_t) { return false; }, 0);
    frame(
        TPatternFrame::On, -1, [](uint32_t) { return true; }, FOptions.OnColour);
    std::vector<uint32_t> words(FPoints.size());
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = FCode.Encode(uint32_t(i));
    for (int b = 0; b < FCode.Length(); ++b) {
        const uint32_t bit = uint32_t(1) << b;
        frame(
            TPatternFrame::Bit, b, [&](uint32_t m) { return (words[m] & bit) != 0; },
            FOptions.PatternColour);
        frame(
            TPatternFrame::Complement, b, [&](uint32_t m) { return (words[m] & bit) == 0; },
            FOptions.PatternColour);
    }
}

uint32_t TPatternPlan::MessageOf(int group, int point) const
{
    const auto it = std::find(FOptions.Groups.begin(), FOptions.Groups.end(), group);
    if (it == FOptions.Groups.end() || point < 1 || point > FOptions.MaxPoints)
        return ~uint32_t(0);
    return uint32_t(it - FOptions.Groups.begin()) * uint32_t(FOptions.MaxPoints) +
           uint32_t(point - 1);
}

int TPatternPlan::FrameIndex(TPatternFrame::TKind kind, int bit) const
{
    switch (kind) {
    case TPatternFrame::Off:
        return 0;
    case TPatternFrame::On:
        return 1;
    case TPatternFrame::Bit:
        return 2 + 2 * bit;
    case TPatternFrame::Complement:
        return 3 + 2 * bit;
    }
    return -1;
}

int TPatternPlan::CallCount() const
{
    int n = 0;
    for (const TPatternFrame& f : FFrames)
        n += int(f.Calls.size());
    return n;
}

std::vector<TLinkCall> TPatternPlan::ProbeCalls(int point) const
{
    std::vector<TLinkCall> calls{TLinkCall::MakeClrScr()};
    for (const TPatternPoint& p : FPoints)
        if (p.Point > point) {
            const TControllerPixel pixel = PointPixel(p.Point, p.Group, FOptions.P08P16);
            calls.push_back(TLinkCall::MakeSetPixel(pixel.X, pixel.Y, FOptions.PatternColour));
        }
    return calls;
}
