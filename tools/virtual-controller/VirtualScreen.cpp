// The physical screen behind the virtual card.
#include "VirtualScreen.h"

#include "DrovanProtocol.h"
#include "files/DesignFile.h"
#include "link/PointIndication.h"

#include <algorithm>
#include <functional>

namespace {

// Builds and queries the map between the card's frame pixels, the LEDs of each output and the grid
// cells they sit in. A wiring comes from a design file or from the random generator, and both end
// as a header and group tables handed to the TVirtualScreen constructor, which turns them into
// lookup tables once. PointPixel decides which pixel drives a point, for the constructor and the
// queries alike. The random path draws the outline first and then one chain per output from a
// single generator, so adding, removing or reordering a draw changes the screen that a seed gives.
constexpr int kFramePixels = drovan::kFrameWidth * drovan::kFrameHeight;

// Row by row: with a frame 256 wide, pixel (3, 2) has index 2 * 256 + 3 = 515. Outside the frame
// the result is -1, which callers must test before they use it as an index.
int PixelIndex(int x, int y)
{
    if (x < 0 || y < 0 || x >= drovan::kFrameWidth || y >= drovan::kFrameHeight)
        return -1;
    return y * drovan::kFrameWidth + x;
}

} // namespace

uint64_t TScreenRandom::Next()
{
    // Only FState carries over between calls; the shifts and multiplications work on the copy in
    // z. Unsigned arithmetic wraps at 64 bits by definition, which keeps the sequence equal on
    // every machine.
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// An empty screen: the smallest grid, no LEDs and every frame pixel at -1, so LedAt and IsLed can
// already be asked before a real screen is assigned.
TVirtualScreen::TVirtualScreen() : FGroups(std::make_unique<TDesignGroups>())
{
    ClearDesign(*FGroups);
    FHeader.Width = kMinGridSide;
    FHeader.Height = kMinGridSide;
    FLedOfPixel.assign(kFramePixels, -1);
    FCellLit.assign(size_t(kMinGridSide * kMinGridSide), false);
}

TVirtualScreen::TVirtualScreen(const TDesignHeader& header, const TDesignGroups& groups)
    : FHeader(header), FGroups(std::make_unique<TDesignGroups>(groups))
{
    // An invalid grid counts as zero cells. Every point is then skipped below, so the divisions by
    // header.Width are not reached with a width of zero.
    const int cells = GridSizeValid(header.Width, header.Height) ? header.Width * header.Height : 0;
    FCellLit.assign(size_t(cells), false);
    FLedOfPixel.assign(kFramePixels, -1);
    for (int g = 0; g < kGroupCount; ++g) {
        const TGroupBlock& block = groups[g];
        // Indexed by LED number, with entry 0 unused. The scan goes upwards and keeps the first
        // hit: if cells 5 and 9 both hold 3, LED 3 sits in cell 5.
        std::vector<int> firstCell(kMaxCells + 1, -1);
        for (int k = 0; k < kMaxCells; ++k) {
            const int value = block.Cells[k];
            if (value >= 1 && value <= kMaxCells && firstCell[value] < 0)
                firstCell[value] = k;
        }
        for (int n = 1; n <= kMaxCells; ++n) {
            const int k = firstCell[n];
            if (k < 0 || k >= cells)
                continue;
            // Cells count row by row: in a grid 24 wide, cell 50 is column 2, row 2.
            const TScreenLed led{g, n, k % header.Width, k / header.Width};
            int x = 0, y = 0;
            PixelOf(led, x, y);
            const int pixel = PixelIndex(x, y);
            if (pixel < 0)
                continue;
            // The index is taken before push_back, so it is the place the LED is about to get. An
            // index stays right when FLeds grows and moves its elements; a pointer would not.
            FLedOfPixel[size_t(pixel)] = int(FLeds.size());
            FCellLit[size_t(k)] = true;
            FLeds.push_back(led);
        }
    }
}

// The pointer leads into FLeds and holds only until the screen is assigned anew or destroyed.
const TScreenLed* TVirtualScreen::LedAt(int x, int y) const
{
    const int pixel = PixelIndex(x, y);
    if (pixel < 0 || FLedOfPixel[size_t(pixel)] < 0)
        return nullptr;
    return &FLeds[size_t(FLedOfPixel[size_t(pixel)])];
}

void TVirtualScreen::PixelOf(const TScreenLed& led, int& x, int& y) const
{
    const TControllerPixel pixel = PointPixel(led.Point, led.Group, FHeader.P08P16);
    x = pixel.X;
    y = pixel.Y;
}

bool TVirtualScreen::PointOfPixel(int x, int y, int& group, int& point) const
{
    if (PixelIndex(x, y) < 0)
        return false;
    // Rows per group and points per column, as the tool lights them.
    const TControllerPixel origin = PointPixel(1, 1, FHeader.P08P16);
    // Point 1 of group 1 lies directly below the rows of group 0, so its Y is the number of rows
    // per group. With 8 rows, pixel (2, 11) gives group 11 / 8 = 1 and point 2 * 8 + 3 + 1 = 20.
    const int rows = origin.Y;
    group = y / rows;
    point = x * rows + y % rows + 1;
    if (group >= kGroupCount || point > kMaxCells)
        return false;
    // The way back through PointPixel confirms the result, so a pixel that the mapping does not
    // use is refused. When the answer is false, group and point may already have been overwritten.
    const TControllerPixel check = PointPixel(point, group, FHeader.P08P16);
    return check.X == x && check.Y == y;
}

bool TVirtualScreen::IsLed(int column, int row) const
{
    if (column < 0 || row < 0 || column >= FHeader.Width || row >= FHeader.Height)
        return false;
    // FCellLit is empty for a header with an invalid grid, hence the size test.
    const size_t k = size_t(row) * size_t(FHeader.Width) + size_t(column);
    return k < FCellLit.size() && FCellLit[k];
}

QString LoadVirtualScreen(const QString& fileName, TVirtualScreen& screen)
{
    // Loads into locals first, so a file that fails to load leaves screen as it was.
    TDesignHeader header{};
    auto groups = std::make_unique<TDesignGroups>();
    ClearDesign(*groups);
    const QString error = LoadDesignFile(fileName, header, *groups);
    if (!error.isEmpty())
        return error;
    screen = TVirtualScreen(header, *groups);
    return {};
}

namespace {

struct TCell {
    int Column;
    int Row;
};

// The screen's outline: ragged edges on all four sides and a few holes.
std::vector<bool> RandomOutline(TScreenRandom& random, int width, int height)
{
    std::vector<bool> on(size_t(width * height), true);
    const auto clear = [&](int c, int r) { on[size_t(r * width + c)] = false; };
    // Each edge's indent wanders by at most one cell from line to line.
    const auto edge = [&](int limit, int lines, const std::function<void(int, int)>& cut) {
        int indent = random.Below(limit + 1);
        for (int line = 0; line < lines; ++line) {
            // The draw of 0 to 2 less 1 is a step of -1, 0 or +1. For a width of 24 the limit is
            // 4: indent 3 with a draw of 2 becomes 4, and another 2 is held at 4.
            indent = std::clamp(indent + random.Below(3) - 1, 0, limit);
            cut(line, indent);
        }
    };
    const int side = std::clamp(width / 6, 1, 8);
    const int topBottom = std::clamp(height / 6, 1, 8);
    edge(side, height, [&](int r, int n) {
        for (int c = 0; c < n; ++c)
            clear(c, r);
    });
    edge(side, height, [&](int r, int n) {
        for (int c = width - n; c < width; ++c)
            clear(c, r);
    });
    edge(topBottom, width, [&](int c, int n) {
        for (int r = 0; r < n; ++r)
            clear(c, r);
    });
    edge(topBottom, width, [&](int c, int n) {
        for (int r = height - n; r < height; ++r)
            clear(c, r);
    });
    // Holes: rectangles with their corners rounded off when they are large enough.
    const int holes = 1 + width * height / 400;
    // One hole plus one for each full 400 cells: a 24 x 16 grid (384 cells) gets 1, a 40 x 20 grid
    // (800 cells) gets 3.
    for (int h = 0; h < holes; ++h) {
        // Below needs an argument above zero, and a side of 4 divided by 5 gives 0, hence the max.
        const int w = 1 + random.Below(std::max(1, width / 5));
        const int t = 1 + random.Below(std::max(1, height / 5));
        const int c0 = 1 + random.Below(std::max(1, width - w - 1));
        const int r0 = 1 + random.Below(std::max(1, height - t - 1));
        for (int r = r0; r < std::min(height, r0 + t); ++r) {
            for (int c = c0; c < std::min(width, c0 + w); ++c) {
                // Holes under 3 cells on a side keep square corners; sparing the corners of a 2 x
                // 2 hole would leave no hole at all.
                const bool corner = w >= 3 && t >= 3 && (c == c0 || c == c0 + w - 1) &&
                                    (r == r0 || r == r0 + t - 1);
                if (!corner)
                    clear(c, r);
            }
        }
    }
    return on;
}

} // namespace

QString MakeRandomScreen(const TRandomScreenOptions& options, TDesignHeader& header,
                         TDesignGroups& groups)
{
    const int width = options.Width, height = options.Height;
    if (!GridSizeValid(width, height)) {
        return QStringLiteral("a grid of %1 x %2 cells is outside the limits (sides %3 to %4, "
                              "at most %5 cells)")
            .arg(width)
            .arg(height)
            .arg(kMinGridSide)
            .arg(kMaxGridSide)
            .arg(kMaxCells);
    }
    if (options.Outputs < 1 || options.Outputs > kGroupCount)
        return QStringLiteral("the number of outputs must be 1 to %1").arg(kGroupCount);
    if (options.Space < 0 || options.Space > kMaxSpace)
        return QStringLiteral("the spacing between groups must be 0 to %1").arg(kMaxSpace);

    TScreenRandom random(options.Seed);
    const std::vector<bool> on = RandomOutline(random, width, height);

    // The outputs share the screen in bands across its longer side, each with about as many
    // LEDs as the others.
    const bool bandsOfColumns = width >= height;
    const int lines = bandsOfColumns ? width : height;
    const int across = bandsOfColumns ? height : width;
    const auto cellOf = [&](int line, int position) {
        return bandsOfColumns ? TCell{line, position} : TCell{position, line};
    };
    const auto isOn = [&](const TCell& cell) { return on[size_t(cell.Row * width + cell.Column)]; };
    std::vector<int> count(size_t(lines), 0);
    std::vector<int> usedLines;
    int total = 0;
    for (int line = 0; line < lines; ++line) {
        for (int p = 0; p < across; ++p)
            count[size_t(line)] += isOn(cellOf(line, p)) ? 1 : 0;
        total += count[size_t(line)];
        if (count[size_t(line)] > 0)
            usedLines.push_back(line);
    }
    // Each output needs a line of its own with at least one LED. This is the last check, so up to
    // here header and groups are untouched on failure.
    if (int(usedLines.size()) < options.Outputs) {
        return QStringLiteral("a grid of %1 x %2 cells is too small for %3 outputs")
            .arg(width)
            .arg(height)
            .arg(options.Outputs);
    }
    // Band g runs from firstLine[g] up to, but not including, firstLine[g + 1]. Presetting every
    // entry to lines closes the last band at the screen's end.
    std::vector<int> firstLine(size_t(options.Outputs + 1), lines);
    firstLine[0] = 0;
    int band = 0, sum = 0;
    for (size_t j = 0; j < usedLines.size(); ++j) {
        sum += count[size_t(usedLines[j])];
        const int linesLeft = int(usedLines.size() - j - 1);
        const int bandsLeft = options.Outputs - 1 - band;
        // A band closes once the running sum reaches its share: with 300 LEDs on 3 outputs, at 100
        // and at 200. It also closes when the remaining lines just suffice for one per remaining
        // band, so none ends up empty.
        if (bandsLeft > 0 && (linesLeft == bandsLeft ||
                              int64_t(sum) * options.Outputs >= int64_t(total) * (band + 1)))
            firstLine[size_t(++band)] = usedLines[j] + 1;
    }

    ClearDesign(groups);
    for (int g = 0; g < options.Outputs; ++g) {
        const int lo = firstLine[size_t(g)], hi = firstLine[size_t(g + 1)];
        // Runs along the band's lines, or across the band.
        std::vector<std::vector<TCell>> runs;
        if (random.Below(2) == 0) {
            for (int line = lo; line < hi; ++line) {
                runs.emplace_back();
                for (int p = 0; p < across; ++p)
                    runs.back().push_back(cellOf(line, p));
            }
        } else {
            for (int p = 0; p < across; ++p) {
                runs.emplace_back();
                for (int line = lo; line < hi; ++line)
                    runs.back().push_back(cellOf(line, p));
            }
        }
        if (random.Below(2) == 0)
            std::reverse(runs.begin(), runs.end());
        bool forward = random.Below(2) == 0;
        bool first = true;
        int point = 0;
        for (std::vector<TCell>& run : runs) {
            // Dark cells drop out before numbering, so the chain passes over holes without a gap
            // in its points.
            run.erase(std::remove_if(run.begin(), run.end(),
                                     [&](const TCell& cell) { return !isOn(cell); }),
                      run.end());
            // An empty run neither turns the chain nor uses up a random number.
            if (run.empty())
                continue;
            // Mostly the chain turns back at the end of a run; now and then it jumps back.
            if (!first && random.Below(8) != 0)
                forward = !forward;
            first = false;
            if (!forward)
                std::reverse(run.begin(), run.end());
            for (const TCell& cell : run)
                groups[size_t(g)].Cells[cell.Row * width + cell.Column] = uint16_t(++point);
        }
    }

    header = TDesignHeader{};
    header.Version = kCurrentVersion;
    header.Width = width;
    header.Height = height;
    header.Space = options.Space;
    header.P08P16 = options.P16 ? 1 : 0;
    header.Step = kDefaultStep;
    // Comes last, because it works from the finished header and the numbered cells.
    ComputeOutputTables(header, groups);
    return {};
}
