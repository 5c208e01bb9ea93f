// 文件 › 导出为... and 导入... in the main window, answered by scripted prompts.
#include "app/ChineseTexts.h"
#include "app/ExchangeFrm.h"
#include "app/ExchangeTools.h"
#include "app/MainFrm.h"
#include "app/SpinEdit.h"
#include "design/DesignDocument.h"
#include "design/WiringSession.h"
#include "files/DesignFile.h"
#include "settings/ExchangeSettings.h"
#include "settings/MyRegistry.h"
#include "tests/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include "settings/ControllerSettings.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ExchangeWindow : public ::testing::Test {
protected:
    QTemporaryDir Work;
    TScriptedPrompts prompts;
    std::unique_ptr<TFormMain> form;
    TExchangeTools* tools = nullptr;

    // A 6 x 4 design: group 1 holds points 1 to 3 along row 0, group 2 points 1 and 2 on row 2.
    void SetUp() override
    {
        ASSERT_TRUE(Work.isValid());
        FMyRegistry registry;
        ASSERT_EQ(QString(), SaveExchangeChoices(registry, TExchangeChoices{}));
        TDesignHeader header{};
        header.Width = 6;
        header.Height = 4;
        auto groups = NewGroups();
        for (int p = 1; p <= 3; ++p)
            (*groups)[0].Cells[p - 1] = uint16_t(p);
        (*groups)[1].Cells[12] = 1;
        (*groups)[1].Cells[13] = 2;
        const QString design = Work.filePath(QStringLiteral("screen.wzd"));
        ASSERT_EQ(QString(), SaveDesignFile(design, header, *groups));
        form = std::make_unique<TFormMain>(&prompts, RecordingDll());
        form->TimerDisplay->stop();
        prompts.FileNames = {design};
        form->MenuLoadClick();
        tools = form->findChild<TExchangeTools*>();
        ASSERT_NE(nullptr, tools);
    }

    // Answers the next dialog: the format by its name, then set, then OK.
    void Answer(const QString& format, const std::function<void(TFormExchange&)>& set = {})
    {
        prompts.OnDialog = [format, set](QDialog& dialog) {
            auto* exchange = dynamic_cast<TFormExchange*>(&dialog);
            if (!exchange)
                return int(QDialog::Rejected);
            for (int i = 0; i < exchange->cbFormat->count(); ++i) {
                exchange->cbFormat->setCurrentIndex(i);
                if (exchange->Format()->Name() == format)
                    break;
            }
            if (set)
                set(*exchange);
            return int(QDialog::Accepted);
        };
    }
};

TEST_F(ExchangeWindow, FileMenuHoldsExportAndImport)
{
    const QList<QAction*> items = form->N1->actions();
    const qsizetype exportAt = items.indexOf(tools->MenuExport);
    ASSERT_GE(exportAt, 0);
    EXPECT_EQ(QStringLiteral("导出为..."), tools->MenuExport->text());
    EXPECT_EQ(QStringLiteral("导入..."), tools->MenuImport->text());
    EXPECT_EQ(tools->MenuImport, items.value(exportAt + 1));
    EXPECT_LT(exportAt, items.indexOf(form->MenuExit));
}

TEST_F(ExchangeWindow, ExportWritesTheChosenFormatAndRemembersTheChoices)
{
    const QString out = Work.filePath(QStringLiteral("patch.csv"));
    Answer(QStringLiteral("patch-csv"), [](TFormExchange& d) {
        EXPECT_FALSE(d.spStartUniverse->isHidden());
        EXPECT_TRUE(d.spStartChannel->isHidden());
        EXPECT_TRUE(d.LabelNote->text().contains(QStringLiteral("universe")));
        d.spStartUniverse->setValue(4);
    });
    prompts.FileNames = {out};
    tools->MenuExportClick();
    EXPECT_EQ(QStringList(), prompts.Errors);
    EXPECT_EQ(QByteArray("index,x,y,output,universe,channel\n"
                         "0,0,0,1,4,1\n1,1,0,1,4,4\n2,2,0,1,4,7\n"
                         "0,0,2,2,4,10\n1,1,2,2,4,13\n"),
              ReadWholeFile(out));
    FMyRegistry registry;
    const TExchangeChoices choices = LoadExchangeChoices(registry);
    EXPECT_EQ(QStringLiteral("patch-csv"), choices.ExportFormat);
    EXPECT_EQ(4, choices.StartUniverse);
    EXPECT_EQ(Work.path(), choices.ExportFolder);
    // The next export's dialog opens on them, its file dialog in that folder.
    prompts.OnDialog = [](QDialog& dialog) {
        auto* exchange = dynamic_cast<TFormExchange*>(&dialog);
        EXPECT_EQ(QStringLiteral("patch-csv"), exchange->Format()->Name());
        EXPECT_EQ(4, exchange->spStartUniverse->value());
        return int(QDialog::Rejected);
    };
    tools->MenuExportClick();
}

// With an open protocol set up, the patch gives each LED the universe and channel the tool lights
// it at; the card leaves the options' numbering.
TEST_F(ExchangeWindow, APatchFollowsTheControllerMappingWhereOneIsSetUp)
{
    FMyRegistry registry;
    TControllerChoice choice;
    choice.Kind = TControllerKind::E131;
    choice.Host = QStringLiteral("127.0.0.1");
    choice.Groups[1].Universe = 300;
    choice.Groups[1].Channel = 508;
    ASSERT_EQ(QString(), CheckControllerChoice(choice));
    ASSERT_EQ(QString(), SaveControllerChoice(registry, choice));
    const QString out = Work.filePath(QStringLiteral("mapped.csv"));
    Answer(QStringLiteral("patch-csv"), [](TFormExchange& d) { d.spStartUniverse->setValue(4); });
    prompts.FileNames = {out};
    tools->MenuExportClick();
    EXPECT_EQ(QStringList(), prompts.Errors);
    EXPECT_EQ(QByteArray("index,x,y,output,universe,channel\n"
                         "0,0,0,1,1,1\n1,1,0,1,1,4\n2,2,0,1,1,7\n"
                         "0,0,2,2,300,508\n1,1,2,2,301,1\n"),
              ReadWholeFile(out));

    // The card shared, group 2 on a controller of its own: only group 2 follows its mapping.
    choice.Kind = TControllerKind::Card;
    choice.Own[1] = {true, TControllerKind::E131, QStringLiteral("127.0.0.1"), 0};
    ASSERT_EQ(QString(), CheckControllerChoice(choice));
    ASSERT_EQ(QString(), SaveControllerChoice(registry, choice));
    Answer(QStringLiteral("patch-csv"), [](TFormExchange& d) { d.spStartUniverse->setValue(4); });
    const QString own = Work.filePath(QStringLiteral("own.csv"));
    prompts.FileNames = {own};
    tools->MenuExportClick();
    EXPECT_EQ(QStringList(), prompts.Errors);
    EXPECT_EQ(std::string("index,x,y,output,universe,channel\n"
                          "0,0,0,1,4,1\n1,1,0,1,4,4\n2,2,0,1,4,7\n"
                          "0,0,2,2,300,508\n1,1,2,2,301,1\n"),
              ReadWholeFile(own).toStdString());
    ASSERT_EQ(QString(), SaveControllerChoice(registry, TControllerChoice()));
}

TEST_F(ExchangeWindow, ExportOffersTheNameTheProgramLooksFor)
{
    Answer(QStringLiteral("ledmap"));
    prompts.FileNames = {QString()}; // cancelled
    tools->MenuExportClick();
    EXPECT_EQ(Work.filePath(QStringLiteral("ledmap.json")), tools->DlgExport.FileName);
    EXPECT_FALSE(QFile::exists(Work.filePath(QStringLiteral("ledmap.json"))));
}

TEST_F(ExchangeWindow, RefusedExportIsShownInChinese)
{
    TProgramTexts texts;
    ChangeDesign(*form, [](TDesignHeader&, TDesignGroups& groups) {
        groups[1].Cells[0] = 1; // group 2 on group 1's first cell
    });
    const QString out = Work.filePath(QStringLiteral("m.xmodel"));
    Answer(QStringLiteral("xmodel"));
    prompts.FileNames = {out};
    tools->MenuExportClick();
    ASSERT_EQ(1, prompts.Errors.size());
    EXPECT_TRUE(prompts.Errors[0].contains(QStringLiteral("无法导出到")))
        << qPrintable(prompts.Errors[0]);
    EXPECT_TRUE(prompts.Errors[0].contains(QStringLiteral("请逐组导出")));
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(ExchangeWindow, ImportIntoTheCurrentGroupIsOneUndoStep)
{
    const QString list = Work.filePath(QStringLiteral("chain.csv"));
    ASSERT_TRUE(WriteWholeFile(list, "x,y\n5,3\n4,3\n"));
    form->Session()->SetGroup(1);
    Answer(QStringLiteral("xy-csv"), [](TFormExchange& d) {
        d.cbTarget->setCurrentIndex(1);
        d.cbGroup->setCurrentIndex(1);
    });
    prompts.FileNames = {list};
    const int steps = form->Document()->UndoStack()->count();
    tools->MenuImportClick();
    EXPECT_EQ(QStringList(), prompts.Errors);
    EXPECT_EQ(steps + 1, form->Document()->UndoStack()->count());
    EXPECT_EQ(1, form->Document()->Group(1).Cells[23]);
    EXPECT_EQ(2, form->Document()->Group(1).Cells[22]);
    EXPECT_EQ(0, form->Document()->Group(1).Cells[12]);
    EXPECT_EQ(1, form->Document()->Group(0).Cells[0]);
    form->MenuUndoClick();
    EXPECT_EQ(1, form->Document()->Group(1).Cells[12]);
    EXPECT_EQ(0, form->Document()->Group(1).Cells[23]);
}

TEST_F(ExchangeWindow, RefusedImportNamesEveryProblemAndChangesNothing)
{
    TProgramTexts texts;
    const QString map = Work.filePath(QStringLiteral("bad.json"));
    ASSERT_TRUE(WriteWholeFile(map,
                               R"({"width":6,"height":4,"map":[0,0,1,-1,-1,-1,)"
                               R"(-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,5000]})"));
    Answer(QStringLiteral("ledmap"), [](TFormExchange& d) { d.cbTarget->setCurrentIndex(1); });
    prompts.FileNames = {map};
    const TGroupBlock before = form->Document()->Group(0);
    tools->MenuImportClick();
    ASSERT_EQ(1, prompts.Errors.size());
    const QString error = prompts.Errors[0];
    EXPECT_TRUE(error.contains(QStringLiteral("设计未改动"))) << qPrintable(error);
    EXPECT_TRUE(error.contains(QStringLiteral("第 1 组的点 1 出现了两次"))) << qPrintable(error);
    EXPECT_TRUE(error.contains(QStringLiteral("第 1 组的点 5001"))) << qPrintable(error);
    EXPECT_EQ(0, std::memcmp(&before, &form->Document()->Group(0), sizeof before));
    EXPECT_FALSE(form->Document()->Modified());
}

TEST_F(ExchangeWindow, ImportAsANewDesignAsksToSaveFirstAndNotesWhatItIgnored)
{
    ChangeDesign(*form, [](TDesignHeader&, TDesignGroups& groups) { groups[3].Cells[0] = 1; });
    form->Document()->SetModified(true);
    const QString model = Work.filePath(QStringLiteral("m.xmodel"));
    ASSERT_TRUE(WriteWholeFile(model, R"(<custommodel parm1="5" parm2="5" CustomModel="1,2;;,,3")"
                                      R"( Colour="red"/>)"));
    Answer(QStringLiteral("xmodel"));
    prompts.FileNames = {model};
    prompts.Answers = {TPrompts::Cancel};
    tools->MenuImportClick();
    EXPECT_EQ(1, prompts.Asked.size());
    EXPECT_EQ(1, form->Document()->Group(3).Cells[0]); // cancelled: the design stays

    prompts.FileNames = {model};
    prompts.Answers = {TPrompts::No};
    tools->MenuImportClick();
    EXPECT_EQ(5, form->Header().Width);
    EXPECT_EQ(5, form->Header().Height);
    EXPECT_EQ(0, form->Document()->Group(3).Cells[0]);
    EXPECT_EQ(3, form->Document()->Group(0).Cells[12]);
    EXPECT_TRUE(form->Document()->FileName().isEmpty());
    EXPECT_TRUE(form->Document()->Modified());
    ASSERT_EQ(1, prompts.Messages.size());
    EXPECT_TRUE(prompts.Messages[0].contains(QStringLiteral("已导入 3 个点")));
    EXPECT_TRUE(prompts.Messages[0].contains(QStringLiteral("Colour")));
}

} // namespace
