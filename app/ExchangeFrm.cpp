// The export and import dialog.
#include "app/ExchangeFrm.h"

#include "app/SpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormExchange::TFormExchange(QWidget* parent, bool import, int currentGroup)
    : QDialog(parent), FImport(import), FCurrentGroup(currentGroup)
{
    setObjectName(import ? QStringLiteral("FormImport") : QStringLiteral("FormExport"));
    setWindowTitle(import ? QStringLiteral("导入连线") : QStringLiteral("导出连线"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const auto label = [this](const char* text) {
        return new QLabel(QString::fromUtf8(text), this);
    };

    cbFormat = new QComboBox(this);
    cbFormat->setObjectName(QStringLiteral("cbFormat"));
    for (const TExchangeFormat* format : ExchangeFormats()) {
        if (import ? format->CanRead() : format->CanWrite()) {
            FFormats.push_back(format);
            cbFormat->addItem(format->Title());
        }
    }
    form->addRow(label("格式"), cbFormat);
    if (import) {
        cbTarget = new QComboBox(this);
        cbTarget->setObjectName(QStringLiteral("cbTarget"));
        cbTarget->addItems({QStringLiteral("新建设计"), QStringLiteral("当前设计中的组")});
        form->addRow(label("导入到"), cbTarget);
    }
    cbGroup = new QComboBox(this);
    cbGroup->setObjectName(QStringLiteral("cbGroup"));
    cbGroup->addItems({import ? QStringLiteral("文件中的全部组") : QStringLiteral("全部组"),
                       QStringLiteral("当前组 (%1)").arg(currentGroup + 1)});
    form->addRow(label("组号"), cbGroup);

    const auto spin = [this](const char* name, int low, int high) {
        auto* box = new TSpinEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(low, high);
        return box;
    };
    if (!import) {
        edName = new QLineEdit(this);
        edName->setObjectName(QStringLiteral("edName"));
        edName->setPlaceholderText(QStringLiteral("Tessaline"));
        QLabel* nameLabel = label("名称");
        form->addRow(nameLabel, edName);
        FNameRow = {nameLabel, edName};
        chkFilePerGroup = new QCheckBox(QStringLiteral("每组一个文件"), this);
        chkFilePerGroup->setObjectName(QStringLiteral("chkFilePerGroup"));
        form->addRow(chkFilePerGroup);
        chkModelPerGroup = new QCheckBox(QStringLiteral("每组一个模型"), this);
        chkModelPerGroup->setObjectName(QStringLiteral("chkModelPerGroup"));
        form->addRow(chkModelPerGroup);
        spStartChannel = spin("spStartChannel", 1, 8388608);
        spChannelsPerNode = spin("spChannelsPerNode", 1, 4);
        QLabel* channelLabel = label("起始通道");
        QLabel* nodeLabel = label("每节点通道数");
        form->addRow(channelLabel, spStartChannel);
        form->addRow(nodeLabel, spChannelsPerNode);
        FChannelRows = {channelLabel, spStartChannel, nodeLabel, spChannelsPerNode};
        spStartUniverse = spin("spStartUniverse", 0, 63999);
        spChannelsPerUniverse = spin("spChannelsPerUniverse", 3, 512);
        QLabel* universeLabel = label("起始 universe");
        QLabel* perUniverseLabel = label("每 universe 通道数");
        form->addRow(universeLabel, spStartUniverse);
        form->addRow(perUniverseLabel, spChannelsPerUniverse);
        FUniverseRows = {universeLabel, spStartUniverse, perUniverseLabel, spChannelsPerUniverse};
    }
    LabelNote = new QLabel(this);
    LabelNote->setObjectName(QStringLiteral("LabelNote"));
    LabelNote->setWordWrap(true);
    LabelNote->setMinimumWidth(380);
    layout->addWidget(LabelNote);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbFormat, &QComboBox::currentIndexChanged, this, &TFormExchange::FormatChanged);
    SetChoices(TExchangeChoices{});
}

const TExchangeFormat* TFormExchange::Format() const
{
    const int index = cbFormat->currentIndex();
    return index >= 0 && index < int(FFormats.size()) ? FFormats[size_t(index)] : nullptr;
}

void TFormExchange::FormatChanged()
{
    const TExchangeFormat* format = Format();
    const unsigned options = format ? format->Options() : 0;
    const auto show = [](const std::vector<QWidget*>& row, bool shown) {
        for (QWidget* widget : row)
            widget->setVisible(shown);
    };
    if (!FImport) {
        show(FNameRow, options & kOptionName);
        chkFilePerGroup->setVisible(options & kOptionFilePerGroup);
        chkModelPerGroup->setVisible(options & kOptionModelPerGroup);
        show(FChannelRows, options & kOptionChannels);
        show(FUniverseRows, options & kOptionUniverses);
    }
    LabelNote->setText(format ? format->Note() : QString());
    adjustSize();
}

TExchangeOptions TFormExchange::Options() const
{
    TExchangeOptions options;
    options.Group = cbGroup->currentIndex() == 1 ? FCurrentGroup : -1;
    if (!FImport) {
        options.Name = edName->text();
        options.FilePerGroup = chkFilePerGroup->isChecked();
        options.ModelPerGroup = chkModelPerGroup->isChecked();
        options.StartChannel = spStartChannel->value();
        options.ChannelsPerNode = spChannelsPerNode->value();
        options.StartUniverse = spStartUniverse->value();
        options.ChannelsPerUniverse = spChannelsPerUniverse->value();
    }
    return options;
}

TExchangeChoices TFormExchange::Choices(TExchangeChoices choices) const
{
    const TExchangeFormat* format = Format();
    if (format)
        (FImport ? choices.ImportFormat : choices.ExportFormat) = format->Name();
    choices.AllGroups = cbGroup->currentIndex() == 0;
    if (FImport) {
        choices.IntoDesign = cbTarget->currentIndex() == 1;
        return choices;
    }
    const TExchangeOptions options = Options();
    choices.Name = options.Name;
    choices.FilePerGroup = options.FilePerGroup;
    choices.ModelPerGroup = options.ModelPerGroup;
    choices.StartChannel = options.StartChannel;
    choices.ChannelsPerNode = options.ChannelsPerNode;
    choices.StartUniverse = options.StartUniverse;
    choices.ChannelsPerUniverse = options.ChannelsPerUniverse;
    return choices;
}

void TFormExchange::SetChoices(const TExchangeChoices& choices)
{
    const QString name = FImport ? choices.ImportFormat : choices.ExportFormat;
    int index = 0;
    for (size_t i = 0; i < FFormats.size(); ++i) {
        if (FFormats[i]->Name() == name)
            index = int(i);
    }
    cbFormat->setCurrentIndex(index);
    cbGroup->setCurrentIndex(choices.AllGroups ? 0 : 1);
    if (FImport) {
        cbTarget->setCurrentIndex(choices.IntoDesign ? 1 : 0);
    } else {
        edName->setText(choices.Name);
        chkFilePerGroup->setChecked(choices.FilePerGroup);
        chkModelPerGroup->setChecked(choices.ModelPerGroup);
        spStartChannel->setValue(choices.StartChannel);
        spChannelsPerNode->setValue(choices.ChannelsPerNode);
        spStartUniverse->setValue(choices.StartUniverse);
        spChannelsPerUniverse->setValue(choices.ChannelsPerUniverse);
    }
    FormatChanged();
}
