#include "link/GroupControllers.h"

#include "link/LinkState.h"

namespace {

class TGroupControllers final : public TLinkController {
public:
    TGroupControllers(std::vector<std::unique_ptr<TLinkController>> controllers,
                      const std::array<int, kMappedGroups>& controllerOf)
        : FControllers(std::move(controllers)), FOf(controllerOf)
    {
        for (int& i : FOf)
            if (i < 0 || size_t(i) >= FControllers.size())
                i = 0;
    }

    int32_t Open(const TLinkCall& opening) override
    {
        return Each([&](TLinkController& c) { return c.Open(opening); });
    }
    int32_t Clear() override
    {
        return Each([](TLinkController& c) { return c.Clear(); });
    }

    // The points in the order given, each run of one controller's points in one call.
    int32_t SetPoints(const TPointColour* points, size_t count) override
    {
        size_t from = 0;
        while (from < count) {
            const int at = ControllerOf(points[from]);
            size_t to = from + 1;
            while (to < count && ControllerOf(points[to]) == at)
                ++to;
            const int32_t r = FControllers[size_t(at)]->SetPoints(points + from, to - from);
            if (r != kLinkOk)
                return r;
            from = to;
        }
        return kLinkOk;
    }

    int32_t Show() override
    {
        return Each([](TLinkController& c) { return c.Show(); });
    }
    int32_t Reset(int32_t mode) override
    {
        return Each([mode](TLinkController& c) { return c.Reset(mode); });
    }
    int32_t Close() override
    {
        return Each([](TLinkController& c) { return c.Close(); });
    }
    int32_t KeepAlive() override
    {
        return Each([](TLinkController& c) { return c.KeepAlive(); });
    }
    int32_t Release() override
    {
        return Each([](TLinkController& c) { return c.Release(); });
    }

private:
    int ControllerOf(const TPointColour& p) const
    {
        return p.Group >= 0 && p.Group < kMappedGroups ? FOf[size_t(p.Group)] : 0;
    }

    // Every controller is called, also after one failed, so that none is left open or unlit.
    template <typename TCall>
    int32_t Each(TCall call)
    {
        int32_t result = kLinkOk;
        for (const auto& c : FControllers) {
            const int32_t r = call(*c);
            if (result == kLinkOk)
                result = r;
        }
        return result;
    }

    std::vector<std::unique_ptr<TLinkController>> FControllers;
    std::array<int, kMappedGroups> FOf;
};

} // namespace

std::unique_ptr<TLinkController>
MakeGroupControllers(std::vector<std::unique_ptr<TLinkController>> controllers,
                     const std::array<int, kMappedGroups>& controllerOf)
{
    return std::make_unique<TGroupControllers>(std::move(controllers), controllerOf);
}
