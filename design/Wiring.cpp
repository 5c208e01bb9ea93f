// What the wiring views share.
#include "design/Wiring.h"

#include "design/Chains.h"

TWiringChain WiringChain(const TDesignHeader& header, const TDesignGroups& groups, int g)
{
    TWiringChain chain;
    chain.Group = g;
    if (g < 0 || g >= kGroupCount || !GridSizeValid(header.Width, header.Height))
        return chain;
    const int cells = header.Width * header.Height;
    const TGroupChain links = GroupChain(groups[g]);
    chain.Points.reserve(links.Links.size());
    chain.Cells.reserve(links.Links.size());
    for (const TChainLink& link : links.Links) {
        // A number held twice is placed where the output tables place it: at the lower cell,
        // which comes first.
        if (link.Cell >= cells || (!chain.Points.empty() && chain.Points.back() == link.Point))
            continue;
        chain.Points.push_back(uint16_t(link.Point));
        chain.Cells.push_back(link.Cell);
    }
    return chain;
}

QRgb ViewChainColour(int g)
{
    static const QRgb colours[kGroupCount] = {
        0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFFFF8C00, 0xFFA0FF20, 0xFFA060FF,
        0xFF60C0FF, 0xFFFF80C0, 0xFF00E0A0, 0xFFD2B48C, 0xFFC0C0C0, 0xFFB0B000,
        0xFFE0A0FF, 0xFF80FFD0, 0xFFFF9070, 0xFFC07020,
    };
    return colours[g & (kGroupCount - 1)];
}

QRgb PaperChainColour(int g)
{
    static const QRgb colours[kGroupCount] = {
        0xFFD62728, 0xFFFF7F0E, 0xFF8C564B, 0xFF9467BD, 0xFFE377C2, 0xFF7F7F7F,
        0xFFBCBD22, 0xFF17BECF, 0xFF800000, 0xFF000080, 0xFF008080, 0xFFB8860B,
        0xFF4B0082, 0xFFC71585, 0xFF2F4F4F, 0xFF6A5ACD,
    };
    return colours[g & (kGroupCount - 1)];
}
