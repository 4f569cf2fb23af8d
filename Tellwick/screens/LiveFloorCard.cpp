#include "Tellwick/screens/LiveFloorCard.h"

#include "Tellwick/core/AppModel.h"
#include "paint/Brand.h"
#include "Tellwick/screens/CapsuleButton.h"
#include "Tellwick/screens/FloorIcon.h"
#include "Tellwick/screens/TextLabel.h"
#include "paint/Fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tellwick {

LiveFloorCard::LiveFloorCard(AppModel& model, QWidget* parent)
    : GlassCard(22, parent)
    , m_model(model)
    , m_icon(new FloorIcon(this))
    , m_floor(makeLabel(QString(), paint::uiFont(17, paint::Semibold), Brand::frost(), this, true))
    , m_present(makeLabel(QString(), paint::uiFont(12), Brand::slate(), this, true))
    , m_test(new CapsuleButton(QString(), CapsuleButton::accentCapsule(8, 11), this))
{
    CapsuleButton::Look quiet = CapsuleButton::outlineCapsule(paint::uiFont(14, paint::Medium));
    quiet.symbolSize = 13;
    m_hush = new CapsuleButton(QString(), quiet, this);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(m_floor);
    texts->addWidget(m_present);
    top->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_test);
    buttons->addWidget(m_hush);
    buttons->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    column->addLayout(top);
    column->addLayout(buttons);

    connect(m_test, &QAbstractButton::clicked, this, [this] { m_model.speakSample(); });
    connect(m_hush, &QAbstractButton::clicked, this, [this] { m_model.toggleHush(); });
    connect(&m_model, &AppModel::changed, this, [this](AppModel::Field field) {
        switch (field) {
        case AppModel::Field::FloorLine:
        case AppModel::Field::Present:
        case AppModel::Field::Speaking:
        case AppModel::Field::Hushed:
            refresh();
            break;
        default:
            break;
        }
    });
    refresh();
}

void LiveFloorCard::refresh()
{
    const bool speaking = m_model.speaking();
    const bool hushed = m_model.hushed();
    m_floor->setText(m_model.floorLine());
    m_present->setText(m_model.present().isEmpty()
                           ? QStringLiteral("No agents on the floor yet. Bind one in your terminal.")
                           : QStringLiteral("Present: ") + m_model.present().join(QStringLiteral(", ")));
    m_icon->setSpeaking(speaking);
    m_test->setBusy(speaking);
    m_test->setSymbol(speaking ? QString() : QStringLiteral("speaker.wave.2.fill"));
    m_test->setText(speaking ? QStringLiteral("Speaking…") : QStringLiteral("Test the voice"));
    m_test->setEnabled(!speaking);
    m_hush->setSymbol(hushed ? QStringLiteral("speaker.wave.2") : QStringLiteral("speaker.slash"));
    m_hush->setText(hushed ? QStringLiteral("Resume") : QStringLiteral("Quiet all"));
    m_test->updateGeometry();
    m_hush->updateGeometry();
}

} // namespace tellwick
