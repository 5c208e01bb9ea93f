#include "app/ControllerFrm.h"

#include "app/Prompts.h"
#include "link/LinkWorker.h"
#include "link/PointIndication.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const TControllerKind kKinds[] = {TControllerKind::Card, TControllerKind::E131,
                                  TControllerKind::ArtNet, TControllerKind::Ddp};

enum TColumn { ColUniverse, ColChannel, ColPer, ColOffset, ColOrder, ColCount };

} // namespace

TControllerForm::TControllerForm(const TControllerChoice& choice, TPrompts& prompts,
                                 QWidget* parent)
    : QDialog(parent), FPrompts(prompts), FResult(choice)
{
    setObjectName(QStringLiteral("ControllerForm"));
    setWindowTitle(QStringLiteral("控制器设置"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    ComboKind = new QComboBox(this);
    ComboKind->setObjectName(QStringLiteral("ComboKind"));
    ComboKind->addItems({QStringLiteral("控制卡 (使用播放软件的连接设置)"),
                         QStringLiteral("E1.31 (sACN)"), QStringLiteral("Art-Net"),
                         QStringLiteral("DDP")});
    form->addRow(QStringLiteral("控制器:"), ComboKind);
    EditHost = new QLineEdit(this);
    EditHost->setObjectName(QStringLiteral("EditHost"));
    EditHost->setPlaceholderText(QStringLiteral("IPv4 地址或主机名"));
    form->addRow(QStringLiteral("地址:"), EditHost);
    EditPort = new QSpinBox(this);
    EditPort->setObjectName(QStringLiteral("EditPort"));
    EditPort->setRange(0, 65535);
    EditPort->setSpecialValueText(QStringLiteral("默认"));
    form->addRow(QStringLiteral("端口:"), EditPort);
    EditBrightness = new QSpinBox(this);
    EditBrightness->setObjectName(QStringLiteral("EditBrightness"));
    EditBrightness->setRange(1, 100);
    EditBrightness->setSuffix(QStringLiteral(" %"));
    form->addRow(QStringLiteral("亮度:"), EditBrightness);
    layout->addLayout(form);

    GroupTable = new QTableWidget(kMappedGroups, ColCount, this);
    GroupTable->setObjectName(QStringLiteral("GroupTable"));
    GroupTable->setHorizontalHeaderLabels({QStringLiteral("起始 universe"),
                                           QStringLiteral("起始通道"),
                                           QStringLiteral("每 universe 通道数"),
                                           QStringLiteral("DDP 偏移"), QStringLiteral("颜色顺序")});
    QStringList rows;
    for (int g = 1; g <= kMappedGroups; ++g)
        rows << QStringLiteral("组 %1").arg(g);
    GroupTable->setVerticalHeaderLabels(rows);
    GroupTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    GroupTable->setMinimumHeight(260);
    layout->addWidget(GroupTable);

    auto* nodes = new QHBoxLayout;
    BtnDiscover = new QPushButton(QStringLiteral("查找 Art-Net 节点"), this);
    BtnDiscover->setObjectName(QStringLiteral("BtnDiscover"));
    NodeList = new QListWidget(this);
    NodeList->setObjectName(QStringLiteral("NodeList"));
    NodeList->setMaximumHeight(70);
    nodes->addWidget(BtnDiscover);
    nodes->addWidget(NodeList, 1);
    layout->addLayout(nodes);

    auto* tests = new QHBoxLayout;
    BtnDefaults = new QPushButton(QStringLiteral("默认映射"), this);
    BtnDefaults->setObjectName(QStringLiteral("BtnDefaults"));
    BtnTest = new QPushButton(QStringLiteral("测试"), this);
    BtnTest->setObjectName(QStringLiteral("BtnTest"));
    TestResult = new QLabel(this);
    TestResult->setObjectName(QStringLiteral("TestResult"));
    tests->addWidget(BtnDefaults);
    tests->addWidget(BtnTest);
    tests->addWidget(TestResult, 1);
    layout->addLayout(tests);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("BtnOK"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("BtnCancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TControllerForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TControllerForm::reject);
    connect(ComboKind, QOverload<int>::of(&QComboBox::activated), this,
            &TControllerForm::KindChanged);
    connect(BtnDiscover, &QPushButton::clicked, this, &TControllerForm::Discover);
    connect(BtnTest, &QPushButton::clicked, this, &TControllerForm::Test);
    connect(BtnDefaults, &QPushButton::clicked, this, [this] {
        TControllerChoice defaults;
        for (int g = 0; g < kMappedGroups; ++g)
            for (int c = 0; c < ColCount; ++c) {
                const TGroupMapping& m = defaults.Groups[size_t(g)];
                const QString text = c == ColUniverse  ? QString::number(m.Universe)
                                     : c == ColChannel ? QString::number(m.Channel)
                                     : c == ColPer     ? QString::number(m.PerUniverse)
                                     : c == ColOffset  ? QString::number(m.DdpOffset)
                                                       : QString::fromStdString(m.Order);
                GroupTable->item(g, c)->setText(text);
            }
        KindChanged();
    });
    connect(NodeList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        EditHost->setText(item->data(Qt::UserRole).toString());
    });
    Fill(choice);
}

TControllerForm::~TControllerForm() = default;

void TControllerForm::Fill(const TControllerChoice& choice)
{
    for (int i = 0; i < 4; ++i)
        if (kKinds[i] == choice.Kind)
            ComboKind->setCurrentIndex(i);
    EditHost->setText(choice.Host);
    EditPort->setValue(choice.Port);
    EditBrightness->setValue(std::clamp(choice.Brightness, 1, 100));
    for (int g = 0; g < kMappedGroups; ++g) {
        const TGroupMapping& m = choice.Groups[size_t(g)];
        // Art-Net shows its Port-Address, from 0.
        const QStringList texts = {QString::number(m.Universe), QString::number(m.Channel),
                                   QString::number(m.PerUniverse), QString::number(m.DdpOffset),
                                   QString::fromStdString(m.Order)};
        for (int c = 0; c < ColCount; ++c)
            GroupTable->setItem(g, c, new QTableWidgetItem(texts[c]));
    }
    KindChanged();
}

void TControllerForm::KindChanged()
{
    const TControllerKind kind = kKinds[std::max(0, ComboKind->currentIndex())];
    const bool open = kind != TControllerKind::Card;
    EditHost->setEnabled(open);
    EditPort->setEnabled(open);
    EditBrightness->setEnabled(open);
    GroupTable->setEnabled(open);
    GroupTable->setColumnHidden(ColUniverse, kind == TControllerKind::Ddp);
    GroupTable->setColumnHidden(ColChannel, kind == TControllerKind::Ddp);
    GroupTable->setColumnHidden(ColPer, kind == TControllerKind::Ddp);
    GroupTable->setColumnHidden(ColOffset, kind != TControllerKind::Ddp);
    GroupTable->horizontalHeaderItem(ColUniverse)
        ->setText(kind == TControllerKind::ArtNet ? QStringLiteral("起始 universe (sACN 编号)")
                                                  : QStringLiteral("起始 universe"));
    BtnDiscover->setEnabled(kind == TControllerKind::ArtNet);
    NodeList->setEnabled(kind == TControllerKind::ArtNet);
}

bool TControllerForm::ReadChoice(TControllerChoice& choice, QString& error) const
{
    choice = FResult;
    choice.Kind = kKinds[std::max(0, ComboKind->currentIndex())];
    choice.Host = EditHost->text().trimmed();
    choice.Port = EditPort->value();
    choice.Brightness = EditBrightness->value();
    for (int g = 0; g < kMappedGroups; ++g) {
        TGroupMapping& m = choice.Groups[size_t(g)];
        bool ok[4] = {};
        m.Universe = GroupTable->item(g, ColUniverse)->text().trimmed().toInt(&ok[0]);
        m.Channel = GroupTable->item(g, ColChannel)->text().trimmed().toInt(&ok[1]);
        m.PerUniverse = GroupTable->item(g, ColPer)->text().trimmed().toInt(&ok[2]);
        m.DdpOffset = GroupTable->item(g, ColOffset)->text().trimmed().toUInt(&ok[3]);
        m.Order = GroupTable->item(g, ColOrder)->text().trimmed().toUpper().toStdString();
        for (int c = 0; c < 4; ++c)
            if (!ok[c]) {
                error = QStringLiteral("组 %1 的“%2”不是数字")
                            .arg(g + 1)
                            .arg(GroupTable->horizontalHeaderItem(c)->text());
                return false;
            }
    }
    return true;
}

void TControllerForm::accept()
{
    TControllerChoice choice;
    QString error;
    if (!ReadChoice(choice, error) || !(error = CheckControllerChoice(choice)).isEmpty()) {
        FPrompts.ShowError(this, error);
        return;
    }
    FResult = choice;
    QDialog::accept();
}

void TControllerForm::Discover()
{
    NodeList->clear();
    const QString host = EditHost->text().trimmed();
    if (host.isEmpty()) {
        FPrompts.ShowError(this, QStringLiteral("请先填写节点地址或所在网络的广播地址"));
        return;
    }
    const auto nodes = DiscoverArtNetNodes(host.toStdString(), uint16_t(EditPort->value()), 1000);
    for (const TArtPollReply& node : nodes) {
        const QString address = QStringLiteral("%1.%2.%3.%4")
                                    .arg(node.Address >> 24)
                                    .arg(node.Address >> 16 & 0xFF)
                                    .arg(node.Address >> 8 & 0xFF)
                                    .arg(node.Address & 0xFF);
        QStringList ports;
        for (uint16_t p : node.OutputPorts)
            ports << QString::number(p);
        auto* item = new QListWidgetItem(QStringLiteral("%1  %2  (%3)  Port-Address %4")
                                             .arg(QString::fromStdString(node.ShortName), address,
                                                  QString::fromStdString(node.LongName),
                                                  ports.join(QLatin1Char(','))),
                                         NodeList);
        item->setData(Qt::UserRole, address);
    }
    if (nodes.empty())
        new QListWidgetItem(QStringLiteral("没有找到节点"), NodeList);
}

void TControllerForm::Test()
{
    TControllerChoice choice;
    QString error;
    if (!ReadChoice(choice, error) || !(error = CheckControllerChoice(choice)).isEmpty()) {
        FPrompts.ShowError(this, error);
        return;
    }
    if (OnTest)
        TestResult->setText(OnTest(choice));
}

TControllerTest::TControllerTest() : FTimer(std::make_unique<QTimer>())
{
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Step(); });
}

TControllerTest::~TControllerTest()
{
    FTimer->stop();
}

QString TControllerTest::Run(const TControllerChoice& choice, int group, int p08p16)
{
    FTimer->stop();
    FWorker.reset(); // the last test's stream ends
    FWorker = std::make_unique<TLinkWorker>(MakeOpenController(OpenSettingsOf(choice)));
    FGroup = group;
    FP08P16 = p08p16;
    FPoint = 1;
    TLinkRequest request;
    request.Kind = QStringLiteral("test");
    request.NeedsOpenLink = false;
    request.StopOnFailure = true;
    request.Calls = {TLinkCall::MakeOpen(), TLinkCall::MakeClrScr(),
                     TLinkCall::MakePoint(1, group, p08p16, kIndicationColour)};
    FWorker->Post(std::move(request));
    FWorker->WaitIdle(3000);
    if (FWorker->State() != TLinkState::Connected)
        return QStringLiteral("测试失败: %1").arg(LinkStateText(FWorker->State()));
    FTimer->start(1000);
    return QStringLiteral("已点亮组 %1 的第 1 点").arg(group + 1);
}

// The moving point: one step along the string, back to point 1 after the last.
void TControllerTest::Step()
{
    FTimer->setInterval(kStepMs);
    FPoint = FPoint % kMappedPoints + 1;
    TLinkRequest request;
    request.Kind = QStringLiteral("test");
    request.ReplacesWaiting = true;
    request.Calls = {TLinkCall::MakeClrScr(),
                     TLinkCall::MakePoint(FPoint, FGroup, FP08P16, kIndicationColour)};
    FWorker->Post(std::move(request));
}
