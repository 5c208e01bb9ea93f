// Recorded runs of the practice camera's hard cases, replayed as the image folder source reads
// them (one picture per pattern): no LED may land in a wrong cell without a flag. Each folder
// holds run.txt: the grid, the plan (hardware type, points per chain, groups) and every LED's
// true cell.
#include "camera/CameraRun.h"
#include "camera/ImageFolderSource.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

struct TRecordedRun {
    int Width = 0, Height = 0;
    TPatternOptions Pattern;
    struct TLed {
        int Column, Row;
        bool Visible;
    };
    std::map<std::pair<int, int>, TLed> Leds; // (group from 0, point)
};

bool ReadRun(const QString& folder, TRecordedRun* run)
{
    QFile file(QDir(folder).filePath(QStringLiteral("run.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList w = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.isEmpty() || w[0].startsWith(QLatin1Char('#')))
            continue;
        if (w[0] == QLatin1String("grid") && w.size() == 3) {
            run->Width = w[1].toInt();
            run->Height = w[2].toInt();
        } else if (w[0] == QLatin1String("plan") && w.size() >= 4) {
            run->Pattern.P08P16 = w[1].toInt();
            run->Pattern.MaxPoints = w[2].toInt();
            for (int i = 3; i < w.size(); ++i)
                run->Pattern.Groups.push_back(w[i].toInt() - 1);
        } else if (w[0] == QLatin1String("led") && w.size() == 6) {
            run->Leds[{w[1].toInt() - 1, w[2].toInt()}] = {w[3].toInt(), w[4].toInt(),
                                                           w[5].toInt() != 0};
        }
    }
    return run->Width > 0 && !run->Pattern.Groups.empty() && !run->Leds.empty();
}

// Replays a recorded run to its outcome, before any click.
void ReplayRun(const char* name, TRecordedRun* truth, TCameraOutcome* outcome)
{
    const QString folder = QStringLiteral(TESSALINE_TEST_DATA "/") + QLatin1String(name);
    ASSERT_TRUE(ReadRun(folder, truth));
    TImageFolderSource source(folder);
    QString error;
    ASSERT_TRUE(source.Open(&error)) << error.toStdString();
    TCameraRunOptions options;
    options.Pattern = truth->Pattern;
    options.GridWidth = truth->Width;
    options.GridHeight = truth->Height;
    options.Replay = true;
    ASSERT_EQ(size_t(source.Files().size()), TPatternPlan(options.Pattern).Frames().size());
    TCameraRun run(source, nullptr, options);
    TCameraRunError failure;
    ASSERT_TRUE(run.Run(outcome, &failure)) << failure.English.toStdString();
}

} // namespace

TEST(CameraFixtures, RecordedHardRunsPlaceNoLedWrongWithoutAFlag)
{
    const struct {
        const char* Folder;
        const char* What;
    } cases[] = {
        {"camera-dark-steep",
         "a noise-free dark picture, large clipped spots with bloom and flare, 35 degrees"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QString folder = QStringLiteral(TESSALINE_TEST_DATA "/") + QLatin1String(c.Folder);
        TRecordedRun truth;
        ASSERT_TRUE(ReadRun(folder, &truth));
        TImageFolderSource source(folder);
        QString error;
        ASSERT_TRUE(source.Open(&error)) << error.toStdString();
        TCameraRunOptions options;
        options.Pattern = truth.Pattern;
        options.GridWidth = truth.Width;
        options.GridHeight = truth.Height;
        options.Replay = true;
        ASSERT_EQ(size_t(source.Files().size()), TPatternPlan(options.Pattern).Frames().size());
        TCameraRun run(source, nullptr, options);
        TCameraOutcome outcome;
        TCameraRunError failure;
        ASSERT_TRUE(run.Run(&outcome, &failure)) << failure.English.toStdString();

        // Clicks as a technician makes them, while the run asks: the surest LEDs, far apart,
        // with their true cells.
        TCameraContext context;
        while (!outcome.Result.OffsetKnown && outcome.Result.Fit.Ok &&
               outcome.Result.ClickError.isEmpty() && context.Clicks.size() < 3) {
            const TCameraPlacement* best = nullptr;
            int bestGroup = 0;
            double bestScore = -1;
            for (const TCameraGroupResult& g : outcome.Result.Groups)
                for (const TCameraPlacement& p : g.Points) {
                    if (p.Flags != 0 || !truth.Leds.count({g.Group, p.Point}))
                        continue;
                    double nearest = 1e9;
                    for (const TCameraClick& k : context.Clicks)
                        nearest = std::min(nearest, std::hypot(k.Camera.x() - p.Camera.x(),
                                                               k.Camera.y() - p.Camera.y()));
                    const double score = nearest * p.Confidence;
                    if (score > bestScore)
                        bestScore = score, best = &p, bestGroup = g.Group;
                }
            ASSERT_NE(best, nullptr) << "no sure LED to click";
            const auto& t = truth.Leds.at({bestGroup, best->Point});
            context.Clicks.push_back({best->Camera, t.Column, t.Row});
            outcome.Place(context);
        }
        const TCameraResult& result = outcome.Result;
        ASSERT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
        ASSERT_TRUE(result.ClickError.isEmpty()) << result.ClickError.toStdString();
        ASSERT_TRUE(result.OffsetKnown)
            << "not placed after " << context.Clicks.size() << " clicks";
        int visible = 0, right = 0;
        for (const auto& [key, led] : truth.Leds)
            visible += led.Visible ? 1 : 0;
        for (const TCameraGroupResult& g : result.Groups)
            for (const TCameraPlacement& p : g.Points) {
                const auto it = truth.Leds.find({g.Group, p.Point});
                const bool inItsCell = it != truth.Leds.end() && p.Placed() &&
                                       it->second.Column == p.Column && it->second.Row == p.Row;
                right += inItsCell ? 1 : 0;
                if (p.Sure()) {
                    EXPECT_TRUE(inItsCell) << "group " << g.Group + 1 << " point " << p.Point
                                           << " sure in (" << p.Column << ", " << p.Row << ")";
                }
            }
        // And the run is of use: most LEDs the camera saw are in their cells.
        EXPECT_GE(right, visible * 9 / 10) << right << " of " << visible;
    }
}

// A steep view shears the lattice in the picture: a click anywhere on an LED's spot is taken for
// that LED with the cell typed, and a cell typed one off is refused or leaves every LED flagged.
TEST(CameraFixtures, OnASteepViewAClickOnTheSpotIsTakenAndAWrongCellNeverPlacesSure)
{
    TRecordedRun truth;
    TCameraOutcome outcome;
    ReplayRun("camera-dark-steep", &truth, &outcome);
    const TCameraResult first = outcome.Result;
    ASSERT_TRUE(first.Fit.Ok);
    std::vector<QPointF> spots;
    for (const TCameraGroupResult& g : first.Groups)
        for (const TCameraPlacement& p : g.Points)
            spots.push_back(p.Camera);
    // Counts the LEDs placed as sure in another cell than their own.
    const auto wrongSure = [&](const TCameraResult& r) {
        int wrong = 0;
        for (const TCameraGroupResult& g : r.Groups)
            for (const TCameraPlacement& p : g.Points) {
                const auto t = truth.Leds.find({g.Group, p.Point});
                wrong += p.Sure() && (t == truth.Leds.end() || t->second.Column != p.Column ||
                                      t->second.Row != p.Row);
            }
        return wrong;
    };
    const struct {
        int Column, Row; // the cell typed, from the LED's own
        const char* What;
    } cells[] = {
        {0, 0, "its own cell"}, {1, 0, "a column right"}, {-1, 0, "a column left"},
        {0, 1, "a row down"},   {0, -1, "a row up"},
    };
    int clicked = 0;
    for (const TCameraGroupResult& g : first.Groups)
        for (const TCameraPlacement& p : g.Points) {
            const auto led = truth.Leds.find({g.Group, p.Point});
            if (led == truth.Leds.end() || p.Flags != 0)
                continue;
            double nearest = 1e9;
            for (const QPointF& s : spots)
                if (s != p.Camera)
                    nearest =
                        std::min(nearest, std::hypot(s.x() - p.Camera.x(), s.y() - p.Camera.y()));
            for (int direction = 0; direction < 8; ++direction) {
                // On the spot: four tenths of the way to the nearest LED in the picture (or of the
                // LEDs' typical spacing, beside a cell without one).
                const double angle = direction * M_PI / 4;
                const QPointF at = p.Camera + 0.4 * std::min(nearest, first.Fit.Spacing) *
                                                  QPointF(std::cos(angle), std::sin(angle));
                for (const auto& c : cells) {
                    SCOPED_TRACE(testing::Message()
                                 << "group " << g.Group + 1 << " point " << p.Point << ", "
                                 << direction * 45 << " degrees from its spot, " << c.What);
                    TCameraContext context;
                    context.Clicks.push_back(
                        {at, led->second.Column + c.Column, led->second.Row + c.Row});
                    outcome.Place(context);
                    const TCameraResult& r = outcome.Result;
                    EXPECT_EQ(wrongSure(r), 0);
                    if (c.Column != 0 || c.Row != 0)
                        continue;
                    ++clicked;
                    EXPECT_TRUE(r.ClickError.isEmpty()) << r.ClickError.toStdString();
                    ASSERT_EQ(r.Taken.size(), 1u);
                    EXPECT_EQ(r.Taken[0].Group, g.Group);
                    EXPECT_EQ(r.Taken[0].Point, p.Point);
                }
            }
        }
    EXPECT_GT(clicked, 8 * 30);
}
