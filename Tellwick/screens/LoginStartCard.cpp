#include "Tellwick/screens/LoginStartCard.h"

#include "Tellwick/core/AppModel.h"
#include "Tellwick/screens/SymbolView.h"
#include "Tellwick/screens/TextLabel.h"
#include "Tellwick/screens/ToggleSwitch.h"
#include "paint/Brand.h"
#include "paint/Fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tellwick {

namespace {

constexpr int kMinCardHeight = 150;

const QString kOnText = QStringLiteral("The floor, the spend meter and the glow come up as soon as you log in.");
const QString kOffText = QStringLiteral("Off for you: the voice comes up when you open Tellwick.");
const QString kFailedText = QStringLiteral("Could not change your autostart settings in ~/.config/autostart.");

} // namespace

LoginStartCard::LoginStartCard(AppModel& model, QWidget* parent)
    : GlassCard(18, parent)
    , m_model(model)
    , m_text(makeLabel(QString(), paint::uiFont(12.5), Brand::grey(0.72), this, true))
    , m_switch(new ToggleSwitch(QStringLiteral("Start the voice at login"), this))
    , m_state(makeLabel(QString(), paint::uiFont(13, paint::Medium), Brand::frost(), this))
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    row->addWidget(m_state, 0, Qt::AlignVCenter);
    row->addStretch(1);

    setMinimumHeight(kMinCardHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    column->addWidget(new SymbolView(QStringLiteral("power"), 20, SymbolView::signal(), this));
    column->addWidget(makeLabel(QStringLiteral("Start at login"), paint::uiFont(15, paint::Semibold), Brand::frost(), this));
    column->addWidget(m_text);
    column->addSpacing(4);
    column->addStretch(1);
    column->addLayout(row);
    setAccessibleName(QStringLiteral("Start at login"));

    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        m_model.playClick();
        m_model.setAutostartEnabled(on);
    });
    connect(&m_model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::Autostart)
            refresh();
    });
    refresh();
}

void LoginStartCard::refresh()
{
    setVisible(m_model.autostartShown());
    const bool on = m_model.autostartEnabled();
    {
        // The model has the last word: a switch that failed flips back.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(on);
    }
    m_state->setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
    m_text->setText(m_model.autostartFailed() ? kFailedText : on ? kOnText : kOffText);
}

} // namespace tellwick
