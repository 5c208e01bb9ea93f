// The pattern plan of a camera run: a code word for every point of the chosen groups, and the
// frames that show them: all chosen LEDs off, all on (dimmed, so that the camera does not clip),
// then each bit of the code words as a pattern and its complement. Each frame is a list of card
// calls: the screen cleared, then every LED the frame lights set by its controller pixel.
#pragma once

#include "camera/CameraCode.h"
#include "link/LinkWorker.h"

#include <QString>
#include <vector>

struct TPatternFrame {
    enum TKind { Off, On, Bit, Complement };
    TKind Kind = Off;
    int BitIndex = -1; // Bit and Complement: the bit of the code words shown
    std::vector<TLinkCall> Calls;
};

struct TPatternPoint {
    int Group = 0; // 0 to 15
    int Point = 1; // 1 to 2048
};

struct TPatternOptions {
    std::vector<int> Groups; // groups 0 to 15, each once
    int MaxPoints = 2048;    // points per chain tried, 1 to 2048
    int P08P16 = 0;          // hardware type, as in the design header
    uint32_t PatternColour = 0xFFFFFF;
    // The all-on frame, dimmed to the patterns' mean light (a pattern lights half the LEDs), so
    // that a camera's automatic exposure sees one light throughout.
    uint32_t OnColour = 0x808080;
};

class TPatternPlan {
public:
    // Empty (Valid false) when the options name no group, a group twice or out of range.
    explicit TPatternPlan(const TPatternOptions& options);

    bool Valid() const { return FValid; }
    const TPatternOptions& Options() const { return FOptions; }
    const TCameraCode& Code() const { return FCode; }
    // Messages run group by group in the order of Options().Groups, points 1 to MaxPoints.
    int MessageCount() const { return int(FPoints.size()); }
    TPatternPoint PointOf(uint32_t message) const { return FPoints[message]; }
    bool ValidMessage(uint32_t message) const { return message < FPoints.size(); }
    uint32_t MessageOf(int group, int point) const;

    // Off, On, then Bit 0, Complement 0, Bit 1, Complement 1, ...
    const std::vector<TPatternFrame>& Frames() const { return FFrames; }
    int FrameIndex(TPatternFrame::TKind kind, int bit = -1) const;
    int CallCount() const;
    // The calls that light every chosen group's points above point, at the pattern colour.
    std::vector<TLinkCall> ProbeCalls(int point) const;

private:
    TPatternOptions FOptions;
    bool FValid = false;
    TCameraCode FCode;
    std::vector<TPatternPoint> FPoints;
    std::vector<TPatternFrame> FFrames;
};
