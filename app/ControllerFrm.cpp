#include "app/ControllerFrm.h"

#include "app/Prompts.h"
#include "link/LinkWorker.h"
#include "link/PointIndication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPushButton>
#include <QStyle>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const TControllerKind kKinds[] = {TControllerKind::Card, TControllerKind::E131,
                                  TControllerKind::ArtNet, TControllerKind::Ddp};

enum TColumn {
    ColUniverse,
    ColChannel,
    ColPer,
    ColOffset,
    ColOrder,
    ColController,
    ColAddress,
    ColCount
};

// A group's own controller: 共用 (index 0), then the open protocols.
const TControllerKind kOwnKinds[] = {TControllerKind::E131, TControllerKind::ArtNet,
                                     TControllerKind::Ddp};

QString AddressText(const QString& host, int port)
{
    return port != 0 ? host + QLatin1Char(':') + QString::number(port) : host;
}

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
    ComboInterface = new QComboBox(this);
    ComboInterface->setObjectName(QStringLiteral("ComboInterface"));
    ComboInterface->addItem(QStringLiteral("(由系统选择)"), QString());
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& entry : i.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                ComboInterface->addItem(
                    QStringLiteral("%1 (%2)").arg(i.humanReadableName(), entry.ip().toString()),
                    i.name());
                break;
            }
    form->addRow(QStringLiteral("网卡:"), ComboInterface);
    layout->addLayout(form);

    auto* e131 = new QHBoxLayout;
    e131->addWidget(new QLabel(QStringLiteral("E1.31 优先级:"), this));
    EditPriority = new QSpinBox(this);
    EditPriority->setObjectName(QStringLiteral("EditPriority"));
    EditPriority->setRange(0, 200);
    e131->addWidget(EditPriority);
    CheckPreview = new QCheckBox(QStringLiteral("预览数据"), this);
    CheckPreview->setObjectName(QStringLiteral("CheckPreview"));
    CheckPreview->setToolTip(QStringLiteral("控制器只显示在预览中, 不用于演出"));
    e131->addWidget(CheckPreview);
    CheckSync = new QCheckBox(QStringLiteral("universe 同步:"), this);
    CheckSync->setObjectName(QStringLiteral("CheckSync"));
    e131->addWidget(CheckSync);
    EditSyncUniverse = new QSpinBox(this);
    EditSyncUniverse->setObjectName(QStringLiteral("EditSyncUniverse"));
    EditSyncUniverse->setRange(1, kE131MaxUniverse);
    e131->addWidget(EditSyncUniverse);
    CheckMulticast = new QCheckBox(QStringLiteral("组播"), this);
    CheckMulticast->setObjectName(QStringLiteral("CheckMulticast"));
    CheckMulticast->setToolTip(
        QStringLiteral("发往各 universe 的组播地址 (239.255.x.x), 不再发往控制器地址"));
    e131->addWidget(CheckMulticast);
    e131->addStretch(1);
    layout->addLayout(e131);
    auto* art = new QHBoxLayout;
    CheckArtSync = new QCheckBox(QStringLiteral("Art-Net 每帧之后发送 ArtSync"), this);
    CheckArtSync->setObjectName(QStringLiteral("CheckArtSync"));
    art->addWidget(CheckArtSync);
    art->addStretch(1);
    layout->addLayout(art);

    GroupTable = new QTableWidget(kMappedGroups, ColCount, this);
    GroupTable->setObjectName(QStringLiteral("GroupTable"));
    GroupTable->setHorizontalHeaderLabels(
        {QStringLiteral("起始 universe"), QStringLiteral("起始通道"),
         QStringLiteral("每 universe 通道数"), QStringLiteral("DDP 偏移"),
         QStringLiteral("颜色顺序"), QStringLiteral("控制器"), QStringLiteral("控制器地址")});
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
            for (int c = 0; c <= ColOrder; ++c) {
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
    // Wide enough for every column of the table, the groups' controllers included.
    GroupTable->resizeColumnsToContents();
    GroupTable->setMinimumWidth(GroupTable->verticalHeader()->sizeHint().width() +
                                GroupTable->horizontalHeader()->length() +
                                GroupTable->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                                2 * GroupTable->frameWidth() + 16);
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
    EditPriority->setValue(std::clamp(choice.Priority, 0, 200));
    CheckPreview->setChecked(choice.Preview);
    CheckSync->setChecked(choice.E131Sync);
    EditSyncUniverse->setValue(choice.SyncUniverse);
    CheckMulticast->setChecked(choice.Multicast);
    CheckArtSync->setChecked(choice.ArtSync);
    int at = ComboInterface->findData(choice.Interface);
    if (at < 0) {
        // Kept as chosen, also while the interface is not there.
        ComboInterface->addItem(QStringLiteral("%1 (不可用)").arg(choice.Interface),
                                choice.Interface);
        at = ComboInterface->count() - 1;
    }
    ComboInterface->setCurrentIndex(at);
    for (int g = 0; g < kMappedGroups; ++g) {
        const TGroupMapping& m = choice.Groups[size_t(g)];
        const TGroupController& own = choice.Own[size_t(g)];
        const QStringList texts = {QString::number(m.Universe),
                                   QString::number(m.Channel),
                                   QString::number(m.PerUniverse),
                                   QString::number(m.DdpOffset),
                                   QString::fromStdString(m.Order),
                                   QString(),
                                   own.Own ? AddressText(own.Host, own.Port) : QString()};
        for (int c = 0; c < ColCount; ++c)
            GroupTable->setItem(g, c, new QTableWidgetItem(texts[c]));
        auto* kind = new QComboBox(GroupTable);
        kind->setObjectName(QStringLiteral("GroupKind%1").arg(g + 1));
        kind->addItems({QStringLiteral("共用"), QStringLiteral("E1.31"), QStringLiteral("Art-Net"),
                        QStringLiteral("DDP")});
        for (int i = 0; i < 3; ++i)
            if (own.Own && kOwnKinds[i] == own.Kind)
                kind->setCurrentIndex(i + 1);
        connect(kind, QOverload<int>::of(&QComboBox::activated), this,
                &TControllerForm::KindChanged);
        GroupTable->setCellWidget(g, ColController, kind);
    }
    KindChanged();
}

void TControllerForm::KindChanged()
{
    const TControllerKind kind = kKinds[std::max(0, ComboKind->currentIndex())];
    const bool open = kind != TControllerKind::Card;
    // The protocols in use: the shared controller's and the groups' own.
    bool dmx = false, ddp = false, e131 = false, artnet = false, any = open;
    for (int g = 0; g < kMappedGroups; ++g) {
        const QComboBox* own = GroupKind(g);
        const int i = own ? own->currentIndex() : 0;
        const TControllerKind k = i > 0 ? kOwnKinds[i - 1] : kind;
        any = any || i > 0;
        dmx = dmx || k == TControllerKind::E131 || k == TControllerKind::ArtNet;
        ddp = ddp || k == TControllerKind::Ddp;
        e131 = e131 || k == TControllerKind::E131;
        artnet = artnet || k == TControllerKind::ArtNet;
        if (QTableWidgetItem* address = GroupTable->item(g, ColAddress))
            address->setFlags(i > 0 ? address->flags() | Qt::ItemIsEnabled | Qt::ItemIsEditable
                                    : address->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsEditable));
    }
    EditHost->setEnabled(open);
    EditPort->setEnabled(open);
    EditBrightness->setEnabled(any);
    ComboInterface->setEnabled(any);
    EditPriority->setEnabled(e131);
    CheckPreview->setEnabled(e131);
    CheckSync->setEnabled(e131);
    EditSyncUniverse->setEnabled(e131);
    CheckMulticast->setEnabled(e131);
    CheckArtSync->setEnabled(artnet);
    GroupTable->setColumnHidden(ColUniverse, !dmx && open);
    GroupTable->setColumnHidden(ColChannel, !dmx && open);
    GroupTable->setColumnHidden(ColPer, !dmx && open);
    GroupTable->setColumnHidden(ColOffset, !ddp);
    GroupTable->horizontalHeaderItem(ColUniverse)
        ->setText(artnet ? QStringLiteral("起始 universe (sACN 编号)")
                         : QStringLiteral("起始 universe"));
    BtnDiscover->setEnabled(artnet);
    NodeList->setEnabled(artnet);
}

bool TControllerForm::ReadChoice(TControllerChoice& choice, QString& error) const
{
    choice = FResult;
    choice.Kind = kKinds[std::max(0, ComboKind->currentIndex())];
    choice.Host = EditHost->text().trimmed();
    choice.Port = EditPort->value();
    choice.Brightness = EditBrightness->value();
    choice.Priority = EditPriority->value();
    choice.Preview = CheckPreview->isChecked();
    choice.E131Sync = CheckSync->isChecked();
    choice.SyncUniverse = EditSyncUniverse->value();
    choice.Multicast = CheckMulticast->isChecked();
    choice.ArtSync = CheckArtSync->isChecked();
    choice.Interface = ComboInterface->currentData().toString();
    for (int g = 0; g < kMappedGroups; ++g) {
        TGroupController& own = choice.Own[size_t(g)];
        const int i = GroupKind(g)->currentIndex();
        own = TGroupController();
        if (i > 0) {
            own.Own = true;
            own.Kind = kOwnKinds[i - 1];
            // HOST or HOST:PORT
            const QString address = GroupTable->item(g, ColAddress)->text().trimmed();
            const int colon = address.lastIndexOf(QLatin1Char(':'));
            own.Host = colon < 0 ? address : address.left(colon);
            if (colon >= 0) {
                bool ok = false;
                own.Port = address.mid(colon + 1).toInt(&ok);
                if (!ok || own.Port < 1) {
                    error = QStringLiteral("组 %1 的控制器地址“%2”的端口不是 1 到 65535 的数字")
                                .arg(g + 1)
                                .arg(address);
                    return false;
                }
            }
        }
    }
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

QComboBox* TControllerForm::GroupKind(int g) const
{
    return qobject_cast<QComboBox*>(GroupTable->cellWidget(g, ColController));
}

// One ArtPoll, only on the chosen interface: to the node named in the address field, else to
// the interface's broadcast address.
void TControllerForm::Discover()
{
    NodeList->clear();
    const QString name = ComboInterface->currentData().toString();
    QString address, broadcast;
    if (name.isEmpty()) {
        FPrompts.ShowError(this, QStringLiteral("请先选择查找节点所用的网卡"));
        return;
    }
    if (!InterfaceAddresses(name, address, broadcast)) {
        FPrompts.ShowError(this, QStringLiteral("网卡 %1 没有 IPv4 地址").arg(name));
        return;
    }
    const QString typed = EditHost->text().trimmed();
    const QString host = typed.isEmpty() ? broadcast : typed;
    const auto nodes = DiscoverArtNetNodes(host.toStdString(), uint16_t(EditPort->value()), 1000,
                                           address.toStdString());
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
    FWorker = std::make_unique<TLinkWorker>(MakeOpenController(GroupSettingsOf(choice, group)));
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
