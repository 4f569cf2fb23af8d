#include "Tellwick/screens/ConsoleWindow.h"

#include "Tellwick/core/AppModel.h"
#include "Tellwick/screens/ConsoleScreen.h"
#include "Tellwick/screens/EdgeGrip.h"
#include "Tellwick/screens/FieldBackground.h"
#include "Tellwick/screens/RevealedView.h"
#include "Tellwick/screens/RootView.h"
#include "Tellwick/screens/ScreenSwitcher.h"
#include "Tellwick/screens/WindowButtons.h"
#include "paint/FrameTicker.h"
#include "platform/WindowVisibility.h"

#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QWindow>

#include <algorithm>

namespace tellwick {

namespace {

constexpr int kGrip = 4;
constexpr int kCorner = 10;

} // namespace

ConsoleWindow::ConsoleWindow(AppModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_model(model)
    , m_background(new FieldBackground(this))
    , m_root(new RootView(model, this))
    , m_buttons(new WindowButtons(this, this))
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Tellwick"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    setAttribute(Qt::WA_OpaquePaintEvent);

    for (Qt::Edges edges : { Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge),
                             Qt::Edges(Qt::BottomEdge), Qt::LeftEdge | Qt::TopEdge, Qt::RightEdge | Qt::TopEdge,
                             Qt::LeftEdge | Qt::BottomEdge, Qt::RightEdge | Qt::BottomEdge })
        m_grips.append(new EdgeGrip(edges, this));

    new QShortcut(QKeySequence::Close, this, this, &QWidget::close);
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this, this, &QWidget::close);
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this, this, &QWidget::showMinimized);

    connect(m_root, &RootView::screenChanged, this, [this] {
        coverBackdropIfNeeded();
        focusNewScreen();
    });
    connect(&m_model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field != AppModel::Field::HomeTab)
            return;
        coverBackdropIfNeeded();
        // The home view builds its new tab when it hears of the change too,
        // which may be after this: focus it once every listener has run.
        QMetaObject::invokeMethod(this, &ConsoleWindow::focusNewScreen, Qt::QueuedConnection);
    });
}

ConsoleWindow::~ConsoleWindow() = default;

void ConsoleWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_visibility = new platform::WindowVisibility(windowHandle(), this);
    connect(m_visibility, &platform::WindowVisibility::visibilityChanged, &m_model, &AppModel::windowVisibilityChanged);
    // The content is about to be drawn for the first time: the model starts
    // and picks the first stage, which the root view shows straight away, so
    // a returning user never sees the onboarding flash by.
    m_model.start();
    m_root->appeared();
    coverBackdropIfNeeded();
    focusNewScreen();
}

namespace {

bool insideLeavingScreen(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* at = widget; at && at != window; at = at->parentWidget()) {
        if (const auto* screen = qobject_cast<const ConsoleScreen*>(at); screen && screen->leaving())
            return true;
    }
    return false;
}

} // namespace

QList<QWidget*> ConsoleWindow::tabOrder() const
{
    // Screens come and go, and each new one joins the end of Qt's focus chain,
    // after the window buttons made with the window: left to Qt, Tab would
    // reach Minimise before the controls of any screen but the first.
    QList<QWidget*> screenControls;
    QList<QWidget*> windowControls;
    for (QWidget* at = nextInFocusChain(); at && at != this; at = at->nextInFocusChain()) {
        const bool takesTab = (at->focusPolicy() & Qt::TabFocus) && at->isEnabled() && at->isVisibleTo(this);
        if (!takesTab || insideLeavingScreen(at, this))
            continue;
        (m_buttons->isAncestorOf(at) ? windowControls : screenControls).append(at);
    }
    return screenControls + windowControls;
}

bool ConsoleWindow::focusNextPrevChild(bool next)
{
    const QList<QWidget*> order = tabOrder();
    if (order.isEmpty())
        return false;
    const qsizetype at = order.indexOf(focusWidget());
    const qsizetype count = order.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    order[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ConsoleWindow::focusNewScreen()
{
    // The first control of the screen now on show; never the window buttons,
    // where Space or Enter would minimise or close the window.
    const QList<QWidget*> order = tabOrder();
    if (!order.isEmpty() && !m_buttons->isAncestorOf(order.first()))
        order.first()->setFocus(Qt::OtherFocusReason);
    else if (QWidget* focused = focusWidget(); focused && m_buttons->isAncestorOf(focused))
        setFocus(Qt::OtherFocusReason);
}

bool ConsoleWindow::spendHomeOnTop() const
{
    return m_model.stage() == AppModel::Stage::Revealed && m_model.homeTab() == AppModel::HomeTab::Spend;
}

void ConsoleWindow::coverBackdropIfNeeded()
{
    // The spend home paints its own full background: the backdrop beneath
    // is not needed while it is the only screen. Leaving it, the backdrop
    // shows at once; coming to it, the screens hear of the change after this
    // window and have yet to start fading, so the backdrop is covered on a
    // later frame, once nothing fades over it any more.
    if (!spendHomeOnTop()) {
        m_background->setCovered(false);
        return;
    }
    paint::FrameTicker::shared().requestCallback(this, [this] { coverBackdropOnceSettled(); });
}

void ConsoleWindow::coverBackdropOnceSettled()
{
    if (!spendHomeOnTop())
        return;
    const QList<ScreenSwitcher*> switchers = m_root->findChildren<ScreenSwitcher*>();
    const bool fading = std::any_of(switchers.begin(), switchers.end(), [](const ScreenSwitcher* s) { return s->animating(); });
    if (fading)
        paint::FrameTicker::shared().requestCallback(this, [this] { coverBackdropOnceSettled(); });
    else
        m_background->setCovered(true);
}

void ConsoleWindow::resizeEvent(QResizeEvent*)
{
    m_background->setGeometry(rect());
    m_root->setGeometry(rect());
    layoutChrome();
}

void ConsoleWindow::layoutChrome()
{
    const QSize buttons = m_buttons->sizeHint();
    m_buttons->setGeometry(width() - buttons.width() - 12, (kTitleStrip - buttons.height()) / 2, buttons.width(),
                           buttons.height());
    m_buttons->raise();
    const int w = width(), h = height();
    for (EdgeGrip* grip : m_grips) {
        const Qt::Edges e = grip->edges();
        QRect area;
        if (e == Qt::LeftEdge)
            area = QRect(0, kCorner, kGrip, h - 2 * kCorner);
        else if (e == Qt::RightEdge)
            area = QRect(w - kGrip, kCorner, kGrip, h - 2 * kCorner);
        else if (e == Qt::TopEdge)
            area = QRect(kCorner, 0, w - 2 * kCorner, kGrip);
        else if (e == Qt::BottomEdge)
            area = QRect(kCorner, h - kGrip, w - 2 * kCorner, kGrip);
        else
            area = QRect((e & Qt::LeftEdge) ? 0 : w - kCorner, (e & Qt::TopEdge) ? 0 : h - kCorner, kCorner, kCorner);
        grip->setGeometry(area);
        grip->setVisible(!isMaximized());
        grip->raise();
    }
}

void ConsoleWindow::mousePressEvent(QMouseEvent* event)
{
    // Presses that no control took end up here; in the top strip they move
    // the window, as a title bar would.
    if (event->button() == Qt::LeftButton && event->position().y() < kTitleStrip && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ConsoleWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->position().y() < kTitleStrip) {
        isMaximized() ? showNormal() : showMaximized();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace tellwick
