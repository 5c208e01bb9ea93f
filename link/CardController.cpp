// The controller card through its library's six calls.
#include "link/Controller.h"
#include "link/DV_Dll.h"
#include "link/LinkState.h"
#include "link/LinkWorker.h"

namespace {

class TCardController final : public TLinkController {
public:
    TCardController(const TDV_Dll& dll, int32_t link) : FDll(dll), FLink(link) {}

    int32_t Open(const TLinkCall& opening) override
    {
        const int32_t* a = opening.Args;
        if (opening.Kind == TLinkCall::ComInitial)
            return FDll.DV_ComInitial(FLink, a[0], a[1], a[2], a[3], a[4], 0);
        if (opening.Kind == TLinkCall::NetInitial)
            return FDll.DV_NetInitial(FLink, opening.Text1.constData(), opening.Text2.constData(),
                                      a[0], a[1], uint16_t(a[2]), 0);
        return kLinkBadArgument;
    }

    int32_t Clear() override { return FDll.DV_ClrScr(FLink, 0); }

    int32_t SetPoints(const TPointColour* points, size_t count) override
    {
        int32_t result = kLinkOk;
        for (size_t i = 0; i < count; ++i) {
            const int32_t r = FDll.DV_SetPixel(FLink, points[i].X, points[i].Y, points[i].Colour);
            if (r != kLinkOk)
                return r;
        }
        return result;
    }

    int32_t Show() override { return kLinkOk; }
    int32_t Reset(int32_t mode) override { return FDll.DV_Reset(FLink, mode); }

    int32_t Close() override { return FDll.DV_Close(FLink); }

    // Every library call is a command the card carries out and shows: the card gets none while
    // idle, so that what it is told stays as described.
    int32_t KeepAlive() override { return kLinkOk; }

    int32_t Release() override { return kLinkOk; }

private:
    TDV_Dll FDll;
    int32_t FLink;
};

} // namespace

std::unique_ptr<TLinkController> MakeCardController(const TDV_Dll& dll, int32_t link)
{
    return std::make_unique<TCardController>(dll, link);
}
