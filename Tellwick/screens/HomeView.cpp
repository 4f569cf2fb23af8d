#include "Tellwick/screens/HomeView.h"

#include "Tellwick/screens/AdaptiveGridLayout.h"
#include "paint/Brand.h"
#include "Tellwick/screens/CapsuleButton.h"
#include "Tellwick/screens/HomeCards.h"
#include "Tellwick/screens/LiveFloorCard.h"
#include "Tellwick/screens/LoginStartCard.h"
#include "Tellwick/screens/SlimScrollBar.h"
#include "Tellwick/screens/StatusPill.h"
#include "Tellwick/screens/TextLabel.h"
#include "Tellwick/screens/UpdateBanner.h"
#include "Tellwick/screens/Wordmark.h"
#include "paint/Fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tellwick {

namespace {

struct Feature {
    const char* symbol;
    const char* title;
    const char* description;
};

constexpr Feature kFeatures[] = {
    { "waveform", "The cooperative floor",
      "Many agents, one mic. One speaks at a time, you always win, answers route back by certificate." },
    { "bell.badge", "Permission alerts",
      "When an agent waits for your approval, the glow turns blue and Tellwick says so, queued so it never overlaps." },
    { "arrow.triangle.2.circlepath", "RBBFR",
      "Recover, build, break, fix, repeat. A self-adversarial loop that proves the work before it ships." },
    { "gauge.high", "The verified ceiling",
      "Run a capable model at its real ceiling: search wider, prove harder, never ship above the evidence." },
};

const QString kHistoryFallback = QStringLiteral("On your machine, yours to keep or delete.");
const QString kUpdatesFallback = QStringLiteral("Check for a newer build. Signed and verified before anything is applied.");

} // namespace

HomeView::HomeView(AppModel& model, QWidget* parent)
    : ConsoleScreen(parent)
    , m_model(model)
{
    CapsuleButton::Look back = CapsuleButton::outlineCapsule(paint::uiFont(13, paint::Semibold));
    back.symbolSize = 12;
    back.spacing = 5;
    back.paddingH = 12;
    back.paddingV = 7;
    m_spend = new CapsuleButton(QStringLiteral("Spend"), back, this);
    m_spend->setSymbol(QStringLiteral("chevron.left"));
    m_spend->setToolTip(QStringLiteral("Back to the Claude Code spend home"));
    m_pill = new StatusPill(model, this);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(28, 24, 28, 8);
    header->setSpacing(8);
    header->addWidget(m_spend, 0, Qt::AlignVCenter);
    header->addWidget(new Wordmark(24, this), 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_pill, 0, Qt::AlignVCenter);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_banner = new UpdateBanner(model, content);
    m_floor = new LiveFloorCard(model, content);
    m_history = new ActionCard(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Voice history"),
                               QStringLiteral("Show in File Manager"), content);
    m_updates = new ActionCard(QStringLiteral("arrow.down.circle"), QStringLiteral("Updates"), QStringLiteral("Check now"), content);
    m_loginStart = new LoginStartCard(model, content);

    auto* actions = new QWidget(content);
    m_actionGrid = new AdaptiveGridLayout(actions);
    m_actionGrid->addWidget(m_history);
    m_actionGrid->addWidget(m_updates);
    m_actionGrid->addWidget(m_loginStart);
    auto* features = new QWidget(content);
    m_featureGrid = new AdaptiveGridLayout(features);
    for (const Feature& feature : kFeatures)
        m_featureGrid->addWidget(new FeatureCard(QString::fromUtf8(feature.symbol), QString::fromUtf8(feature.title),
                                                 QString::fromUtf8(feature.description), features));

    m_footer = makeLabel(QStringLiteral("Local. Free. Sovereign. Private.  ·  v") + model.version(), paint::uiFont(11),
                         Brand::withAlpha(Brand::slate(), 0.8), content);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 0, 28, 0);
    column->setSpacing(18);
    column->addWidget(m_banner);
    column->addWidget(m_floor);
    column->addWidget(actions);
    QLabel* heading = makeLabel(QStringLiteral("What Tellwick does"), paint::uiFont(12, paint::Semibold), Brand::slate(), content);
    heading->setContentsMargins(0, 4, 0, 0);
    column->addWidget(heading);
    column->addWidget(features);
    m_footer->setContentsMargins(0, 6, 0, 18);
    column->addWidget(m_footer, 0, Qt::AlignHCenter);
    column->addStretch(1);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the controls inside; the area itself draws no focus and
    // would be a stop nobody can see.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SlimScrollBar::install(m_scroll);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setWidget(content);
    // The scroll area turns its widget's background on; the backdrop must show.
    content->setAutoFillBackground(false);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addLayout(header);
    page->addWidget(m_scroll, 1);

    connect(m_spend, &QAbstractButton::clicked, this, [this] {
        m_model.playClick();
        m_model.setHomeTab(AppModel::HomeTab::Spend);
    });
    connect(m_history->button(), &QAbstractButton::clicked, this, [this] { m_model.revealHistory(); });
    connect(m_updates->button(), &QAbstractButton::clicked, this, [this] { m_model.checkForUpdates(); });
    connect(&m_model, &AppModel::changed, this, &HomeView::refresh);
    refresh(AppModel::Field::UpdateAvailable);
    refresh(AppModel::Field::HistoryLine);
    refresh(AppModel::Field::UpdateLine);
}

void HomeView::appeared()
{
    m_model.startPolling();
    m_model.refreshAutostart();
}

void HomeView::disappearing()
{
    m_model.stopPolling();
}

void HomeView::refresh(AppModel::Field field)
{
    switch (field) {
    case AppModel::Field::UpdateAvailable:
        m_banner->setVisible(m_model.updateAvailable());
        break;
    case AppModel::Field::HistoryLine:
        m_history->setText(m_model.historyLine().isEmpty() ? kHistoryFallback : m_model.historyLine());
        break;
    case AppModel::Field::UpdateLine:
        m_updates->setText(m_model.updateLine().isEmpty() ? kUpdatesFallback : m_model.updateLine());
        break;
    default:
        break;
    }
}

} // namespace tellwick
