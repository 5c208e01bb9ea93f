// What the wiring views share.
#include "design/Wiring.h"

#include "design/Chains.h"
#include "design/GroupColours.h"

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
    return GroupColour(g);
}

QRgb PaperChainColour(int g)
{
    return PaperGroupColour(g);
}
