#include "Tellwick/spend/SpendHomeView.h"

#include "paint/Brand.h"
#include "Tellwick/spend/AccountStrip.h"
#include "Tellwick/spend/BigSpend.h"
#include "Tellwick/spend/ByModelPanel.h"
#include "Tellwick/spend/ClaudeMascot.h"
#include "Tellwick/spend/FlipClock.h"
#include "Tellwick/spend/OverviewPanel.h"
#include "Tellwick/spend/SparklinePanel.h"
#include "Tellwick/spend/SpendHeader.h"
#include "Tellwick/spend/TickPlayer.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tellwick {

namespace {

// The panel row asks for its whole height limit; the flexible gaps share
// what is left, and when the window is short the row gives way first.
class PanelRow : public QWidget {
public:
    using QWidget::QWidget;
    void setLimit(int limit)
    {
        m_limit = limit;
        setMaximumHeight(limit);
        updateGeometry();
    }
    QSize sizeHint() const override { return { 0, m_limit }; }
    QSize minimumSizeHint() const override { return { 0, 0 }; }

private:
    int m_limit = 140;
};

QSpacerItem* gap(int minimum, Qt::Orientation orientation = Qt::Vertical)
{
    return orientation == Qt::Vertical ? new QSpacerItem(0, minimum, QSizePolicy::Minimum, QSizePolicy::Expanding)
                                       : new QSpacerItem(minimum, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

SpendHomeView::SpendHomeView(AppModel& model, QWidget* parent)
    : ConsoleScreen(parent)
    , m_model(model)
    , m_header(new SpendHeader(this))
    , m_clock(new FlipClock(this))
    , m_big(new BigSpend(this))
    , m_mascotSlot(new QWidget(this))
    , m_accounts(new AccountStrip(this))
    , m_panels(new PanelRow(this))
    , m_overview(new OverviewPanel(m_panels))
    , m_byModel(new ByModelPanel(m_panels))
    , m_sparkline(new SparklinePanel(m_panels))
    , m_figureMascot(nullptr)
    , m_headerMascot(nullptr)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_clock->setTick([] { TickPlayer::shared().playTick(); });
    m_mascotSlot->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* figureRow = new QHBoxLayout;
    figureRow->setSpacing(0);
    figureRow->addSpacerItem(gap(0, Qt::Horizontal));
    figureRow->addWidget(m_big, 0, Qt::AlignVCenter);
    figureRow->addSpacerItem(gap(24, Qt::Horizontal));
    figureRow->addWidget(m_mascotSlot, 0, Qt::AlignVCenter);
    figureRow->addSpacerItem(gap(0, Qt::Horizontal));

    auto* panels = new QHBoxLayout(m_panels);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(16);
    for (QWidget* panel : { static_cast<QWidget*>(m_overview), static_cast<QWidget*>(m_byModel), static_cast<QWidget*>(m_sparkline) })
        panels->addWidget(panel, 1);
    m_panels->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_column = new QVBoxLayout(this);
    m_column->setSpacing(0);
    m_column->addWidget(m_header);
    m_column->addSpacerItem(gap(6));
    m_column->addWidget(m_clock, 0, Qt::AlignHCenter);
    m_column->addSpacerItem(gap(10));
    m_column->addLayout(figureRow);
    m_column->addSpacerItem(gap(10));
    m_column->addWidget(m_accounts, 0, Qt::AlignHCenter);
    m_column->addSpacerItem(gap(12));
    m_column->addWidget(m_panels);
    m_column->addSpacerItem(gap(2));

    // The mascots float above the layout, over the places it keeps for them.
    m_figureMascot = new ClaudeMascot(this);
    m_figureMascot->trackSlot(m_mascotSlot);
    m_headerMascot = new ClaudeMascot(this);
    m_headerMascot->setMascotSize(22);
    m_headerMascot->trackSlot(m_header->mascotSlot());

    connect(m_header->consoleButton(), &QAbstractButton::clicked, this, [this] {
        m_model.playClick();
        m_model.setHomeTab(AppModel::HomeTab::Console);
    });
    connect(&m_model, &AppModel::changed, this, &SpendHomeView::refresh);
    applySizes();
    applySnapshot();
    m_clock->setDate(m_model.clock());
}

ConsoleButton* SpendHomeView::consoleButton() const
{
    return m_header->consoleButton();
}

bool SpendHomeView::active() const
{
    return m_model.spend() && m_model.spend()->live.active;
}

void SpendHomeView::appeared()
{
    m_model.startSpendMeter();
}

void SpendHomeView::disappearing()
{
    m_model.stopSpendMeter();
}

void SpendHomeView::refresh(AppModel::Field field)
{
    if (field == AppModel::Field::Spend)
        applySnapshot();
    else if (field == AppModel::Field::Clock)
        m_clock->setDate(m_model.clock());
}

void SpendHomeView::applySnapshot()
{
    const std::optional<SpendSnapshot>& snapshot = m_model.spend();
    const bool live = active();
    m_header->setActive(live);
    m_big->setSnapshot(snapshot, live);
    m_accounts->setAccounts(snapshot && snapshot->byAccount ? *snapshot->byAccount : QList<AccountStat>());
    m_overview->setSnapshot(snapshot);
    m_overview->setActive(live);
    m_byModel->setSnapshot(snapshot);
    m_sparkline->setSnapshot(snapshot);
    m_figureMascot->setActive(live);
    m_headerMascot->setActive(live);
}

void SpendHomeView::applySizes()
{
    m_sizes = SpendSizes::forArea(size());
    const int side = int(std::lround(m_sizes.sideMargin));
    m_column->setContentsMargins(side, 22, side, 18);
    m_clock->setCard(m_sizes.card);
    m_big->setFontSize(m_sizes.fontSize);
    m_mascotSlot->setFixedSize(ClaudeMascot::frameSize(m_sizes.mascot).toSize());
    m_figureMascot->setMascotSize(m_sizes.mascot);
    static_cast<PanelRow*>(m_panels)->setLimit(int(m_sizes.panelLimit));
}

void SpendHomeView::resizeEvent(QResizeEvent*)
{
    applySizes();
}

void SpendHomeView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Coal at 97 % over the backdrop: painted as the one colour it makes, so
    // nothing beneath has to be drawn first.
    QColor back = Brand::coal();
    const QColor under = Brand::abyss();
    back.setRgbF(back.redF() * 0.97f + under.redF() * 0.03f, back.greenF() * 0.97f + under.greenF() * 0.03f,
                 back.blueF() * 0.97f + under.blueF() * 0.03f);
    // Rect by rect: a frame that moves the mascot and flips a card asks for
    // two small areas far apart, not for everything between them.
    for (const QRect& area : event->region())
        painter.fillRect(area, back);
    painter.fillRect(QRect(0, 0, width(), 2), Brand::withAlpha(Brand::clay(), 0.5));
}

} // namespace tellwick
