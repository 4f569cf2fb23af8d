#include "Tellwick/screens/UpdateBanner.h"

#include "Tellwick/core/AppModel.h"
#include "paint/Brand.h"
#include "Tellwick/screens/CapsuleButton.h"
#include "Tellwick/screens/CopyButton.h"
#include "Tellwick/screens/SymbolView.h"
#include "Tellwick/screens/TextLabel.h"
#include "paint/Fonts.h"
#include "paint/Shapes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tellwick {

UpdateBanner::UpdateBanner(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_title(makeLabel(QString(), paint::uiFont(15, paint::Semibold), Brand::frost(), this, true))
    , m_subtitle(makeLabel(QString(), paint::uiFont(12), Brand::slate(), this, true))
    , m_copy(new CopyButton(this))
    , m_download(new CapsuleButton(QString(), CapsuleButton::accentCapsule(7, 10), this))
{
    m_copy->setToolTip(QStringLiteral("Copy the command that installs the update"));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(14);
    row->addWidget(new SymbolView(QStringLiteral("sparkles"), 20, SymbolView::signal(), this), 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_copy, 0, Qt::AlignVCenter);
    row->addWidget(m_download, 0, Qt::AlignVCenter);

    connect(m_download, &QAbstractButton::clicked, this, [this] { m_model.downloadUpdate(); });
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        m_model.playClick();
        m_copy->copy(m_model.updateInstallCommand());
    });
    connect(&m_model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::UpdateVersionAvailable || field == AppModel::Field::UpdateLine
            || field == AppModel::Field::Updating || field == AppModel::Field::UpdateInstallCommand)
            refresh();
    });
    refresh();
}

void UpdateBanner::refresh()
{
    const QString version = m_model.updateVersionAvailable();
    m_title->setText(version.isEmpty() ? QStringLiteral("An update is available")
                                       : QStringLiteral("Tellwick ") + version + QStringLiteral(" is available"));
    m_subtitle->setText(m_model.updateLine().isEmpty() ? QStringLiteral("Downloaded and verified before anything is applied.")
                                                       : m_model.updateLine());
    const bool updating = m_model.updating();
    m_download->setBusy(updating);
    m_download->setSymbol(updating ? QString() : QStringLiteral("arrow.down.circle.fill"));
    m_download->setText(updating ? QStringLiteral("Working…") : QStringLiteral("Download"));
    m_download->setEnabled(!updating);
    m_download->updateGeometry();
    m_copy->setVisible(!m_model.updateInstallCommand().isEmpty());
}

void UpdateBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = paint::continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18);
    painter.fillPath(shape, Brand::withAlpha(Brand::cyan(), 0.08));
    painter.strokePath(shape, QPen(Brand::withAlpha(Brand::cyan(), 0.35), 1));
}

} // namespace tellwick
