// The controller card through its library's six calls.
#include "link/Controller.h"
#include "link/DV_Dll.h"
#include "link/LinkState.h"
#include "link/LinkWorker.h"

#include <QElapsedTimer>

namespace {

class TCardController final : public TLinkController {
public:
    TCardController(const TDV_Dll& dll, int32_t link, int quietMs)
        : FDll(dll), FLink(link), FQuiet(quietMs)
    {
        FLastCall.start();
    }

    int32_t Open(const TLinkCall& opening) override
    {
        FLastCall.restart();
        FDrawn = TDrawn::Nothing;
        const int32_t* a = opening.Args;
        if (opening.Kind == TLinkCall::ComInitial)
            return FDll.DV_ComInitial(FLink, a[0], a[1], a[2], a[3], a[4], 0);
        if (opening.Kind == TLinkCall::NetInitial)
            return FDll.DV_NetInitial(FLink, opening.Text1.constData(), opening.Text2.constData(),
                                      a[0], a[1], uint16_t(a[2]), 0);
        return kLinkBadArgument;
    }

    int32_t Clear() override
    {
        FLastCall.restart();
        FDrawn = TDrawn::Clear;
        return FDll.DV_ClrScr(FLink, 0);
    }

    int32_t SetPoints(const TPointColour* points, size_t count) override
    {
        for (size_t i = 0; i < count; ++i) {
            FLastCall.restart();
            FDrawn = TDrawn::Pixel;
            FPixel = points[i];
            const int32_t r = FDll.DV_SetPixel(FLink, points[i].X, points[i].Y, points[i].Colour);
            if (r != kLinkOk)
                return r;
        }
        return kLinkOk;
    }

    int32_t Show() override { return kLinkOk; }

    int32_t Reset(int32_t mode) override
    {
        FLastCall.restart();
        FDrawn = TDrawn::Nothing;
        return FDll.DV_Reset(FLink, mode);
    }

    int32_t Close() override
    {
        FDrawn = TDrawn::Nothing;
        return FDll.DV_Close(FLink);
    }

    // The library has no call that only asks: once the card has heard nothing for the quiet
    // period, it gets the last drawing call again, which leaves its LEDs as they are. A card
    // restarted since knows no link and does not answer it.
    int32_t KeepAlive() override
    {
        if (FDrawn == TDrawn::Nothing || FLastCall.elapsed() < FQuiet)
            return kLinkOk;
        FLastCall.restart();
        if (FDrawn == TDrawn::Clear)
            return FDll.DV_ClrScr(FLink, 0);
        return FDll.DV_SetPixel(FLink, FPixel.X, FPixel.Y, FPixel.Colour);
    }

    int32_t Release() override { return kLinkOk; }

private:
    enum class TDrawn { Nothing, Clear, Pixel }; // the last drawing call since the opening

    TDV_Dll FDll;
    int32_t FLink;
    int FQuiet;
    QElapsedTimer FLastCall;
    TDrawn FDrawn = TDrawn::Nothing;
    TPointColour FPixel;
};

} // namespace

std::unique_ptr<TLinkController> MakeCardController(const TDV_Dll& dll, int32_t link, int quietMs)
{
    return std::make_unique<TCardController>(dll, link, quietMs);
}
