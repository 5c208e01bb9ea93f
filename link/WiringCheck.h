// Checking a wiring on the screen: which points to light, in which order, and the card calls that
// light them (a clear, then one pixel call per point).
#pragma once

#include "design/Chains.h"
#include "design/DesignModel.h"
#include "link/DV_Dll.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// One call of the controller library that lights or darkens the screen.
struct TCardCall {
    enum TKind : uint8_t { ClrScr, SetPixel };
    TKind Kind = ClrScr;
    int32_t X = 0;
    uint16_t Y = 0;
    uint32_t Colour = 0;
    int16_t Group = -1; // the point the pixel lights, for controllers that address points
    int32_t Point = 0;

    bool operator==(const TCardCall& other) const
    {
        return Kind == other.Kind && X == other.X && Y == other.Y && Colour == other.Colour;
    }
};
using TCardCalls = std::vector<TCardCall>;

// The point numbers of a chain, ascending, each once (a number held by two cells is lit once).
using TChain = std::vector<int>;
TChain ChainPoints(const TGroupChain& chain);

// The next numbered point above n, or the previous one below it; 0 when there is none.
int NextChainPoint(const TChain& chain, int n);
int PreviousChainPoint(const TChain& chain, int n);

// The colour of each group when all groups are lit at once (Windows colour values); none of them
// is the indication's white.
extern const std::array<uint32_t, kGroupCount> kGroupColours;

// Point n of group g alone: clear, then its pixel. Only the clear for a number outside 1 to 2048.
TCardCalls PointCalls(int n, int group, int p08p16, uint32_t colour);
// Every point of a chain in one colour, after a clear.
TCardCalls ChainCalls(const TChain& chain, int group, int p08p16, uint32_t colour);
// Every group's chain in the group's own colour, after one clear.
TCardCalls AllGroupsCalls(const std::array<TChain, kGroupCount>& chains, int p08p16);
// All LEDs dark.
TCardCalls AllOffCalls();

// Runs calls[from..] in order through dll. Stops at the first call that fails and returns its
// result; proceed is asked before every call with the number of calls done so far and stops the
// run when it answers false. *done (when given) receives the number of calls that succeeded.
int32_t RunCardCalls(const TDV_Dll& dll, const TCardCalls& calls,
                     const std::function<bool(size_t)>& proceed = {}, size_t* done = nullptr);

// The chase: the points of a chain lit one after another from a start point on, a step at a
// time. Plain logic on a clock in milliseconds that the caller supplies: it says which point to
// light when, and never hands out a step before the card has answered the one before.
class TChase {
public:
    enum TState { Stopped, Running, Paused };
    static constexpr int kMinIntervalMs = 100;
    static constexpr int kMaxIntervalMs = 5000;

    // Starts at the first point of chain at or above from (the first point when none is). The
    // point to light at once, or 0 when the chain is empty (the chase then stays stopped).
    int Start(const TChain& chain, int from, int64_t now);
    // While running and the card has answered: the next point once its time has come (0 while it
    // has not). Past the last point the chase stops and 0 is returned.
    int Due(int64_t now);
    // The card answered the step last handed out; a failed step stops the chase (Failed()).
    void Answered(bool ok);
    void Pause();
    // Running again; the next step is due one interval after the last one was sent.
    void Resume();
    // While paused and not waiting for the card: one point forward (direction > 0) or back. The
    // point to light, or 0 at either end of the chain.
    int Step(int direction, int64_t now);
    void Stop();

    // Clamped to kMinIntervalMs..kMaxIntervalMs; takes effect from the next step on.
    void SetInterval(int ms);
    int Interval() const { return FIntervalMs; }
    TState State() const { return FState; }
    bool Waiting() const { return FWaiting; }
    // The chase stopped because the card did not carry out a step.
    bool Failed() const { return FFailed; }
    // The point lit last (0 before the first step), and its place in the chain.
    int Current() const { return FIndex >= 0 ? FChain[size_t(FIndex)] : 0; }
    int Position() const { return FIndex; }
    int Length() const { return int(FChain.size()); }
    // Milliseconds from now until the next step may be due, or -1 when none is scheduled.
    int64_t TimeToNext(int64_t now) const;

private:
    int Send(int index, int64_t now);

    TChain FChain;
    int FIndex = -1;
    TState FState = Stopped;
    bool FWaiting = false;
    bool FFailed = false;
    int FIntervalMs = 500;
    int64_t FSentAt = 0;
};
