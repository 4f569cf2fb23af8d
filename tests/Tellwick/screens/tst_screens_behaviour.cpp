#include "Tellwick/screens/AdaptiveGridLayout.h"
#include "Tellwick/screens/AuditView.h"
#include "Tellwick/screens/CapsuleButton.h"
#include "Tellwick/screens/ConsoleScreen.h"
#include "Tellwick/screens/ConsoleWindow.h"
#include "Tellwick/screens/CopyButton.h"
#include "Tellwick/screens/FieldBackground.h"
#include "Tellwick/screens/HomeView.h"
#include "Tellwick/screens/LoginStartCard.h"
#include "Tellwick/screens/OnboardingView.h"
#include "Tellwick/screens/PromptRow.h"
#include "Tellwick/screens/RevealedView.h"
#include "Tellwick/spend/SpendHomeView.h"
#include "Tellwick/screens/ScreenSwitcher.h"
#include "Tellwick/screens/ToggleSwitch.h"
#include "Tellwick/screens/TransitionEffect.h"
#include "Tellwick/screens/WindowButtons.h"
#include "paint/Animation.h"
#include "paint/Brand.h"
#include "paint/Fonts.h"
#include "support/FixtureTool.h"
#include "support/ModelHarness.h"

#include <QAccessible>

#include <cmath>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

using tellwick::AppModel;
using tellwick::ScreenSwitcher;
using Stage = tellwick::AppModel::Stage;

namespace {

// A screen that remembers when the switcher told it it appeared or left.
class ProbeScreen : public tellwick::ConsoleScreen {
public:
    int appearedCount = 0;
    int leftCount = 0;
    void appeared() override { ++appearedCount; }
    void disappearing() override { ++leftCount; }
};

// Paints its whole rectangle in one colour; opaque ones tell Qt so.
class Fill : public QWidget {
public:
    Fill(QColor colour, bool opaque, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_colour(colour)
    {
        setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter(this).fillRect(event->rect(), m_colour);
        ++paints;
    }

public:
    int paints = 0;

private:
    QColor m_colour;
};

// WCAG's contrast ratio of two opaque colours, 1 to 21.
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isWindowButton(QWidget* widget)
{
    return widget && qobject_cast<tellwick::WindowButtons*>(widget->parentWidget());
}

QList<QAbstractButton*> visibleButtons(QWidget* window)
{
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(window) && button->isEnabled())
            buttons.append(button);
    }
    return buttons;
}

} // namespace

class ScreensBehaviourTest : public QObject {
    Q_OBJECT

private:
    double m_now = 100;

private slots:
    void initTestCase()
    {
        paint::loadFonts();
        paint::AnimationClock::setManualTime([this] { return m_now; });
    }

    void cleanup() { paint::AnimationClock::setInstant(false); }

    // Changes in the middle of a transition: every screen on its way out
    // keeps fading, and once the last change has run only the newest stays.
    void retargetsMidTransition()
    {
        ScreenSwitcher switcher;
        switcher.resize(400, 300);
        switcher.show();
        switcher.appeared();
        auto* a = new ProbeScreen;
        switcher.showScreen(a, ScreenSwitcher::Entrance::Fade, 0.5);
        QCOMPARE(a->appearedCount, 1);
        auto* b = new ProbeScreen;
        switcher.showScreen(b, ScreenSwitcher::Entrance::Fade, 0.5);
        QCOMPARE(a->leftCount, 1);
        m_now += 0.2;
        auto* c = new ProbeScreen;
        switcher.showScreen(c, ScreenSwitcher::Entrance::FadeFromLarger, 0.5);
        QCOMPARE(switcher.leavingCount(), 2);
        QCOMPARE(switcher.current(), c);
        auto* effect = qobject_cast<tellwick::TransitionEffect*>(c->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->scale(), ScreenSwitcher::kScaleFrom);
        QCOMPARE(effect->opacity(), 0.0);

        // The next frame shows the transition at the stepped time.
        m_now += 0.25;
        QTRY_VERIFY(effect->opacity() > 0.3 && effect->opacity() < 0.9);
        QVERIFY(effect->scale() > 1.0 && effect->scale() < ScreenSwitcher::kScaleFrom);

        m_now += 0.5;
        QTRY_COMPARE(switcher.leavingCount(), 0);
        QTRY_COMPARE(switcher.findChildren<ProbeScreen*>().size(), 1);
        QCOMPARE(switcher.current(), c);
        QVERIFY(!c->graphicsEffect());
        QVERIFY(!switcher.animating());
    }

    // An opaque panel inside a fading screen whose child animates (the spend
    // home and its rolling figure) flashed at full opacity over the old
    // screen: its updates went past the transition. Every frame on screen
    // must show it at the transition's opacity, however often it repaints.
    void animatedChildrenStayInsideTheTransition()
    {
        Fill window(Qt::black, true);
        window.resize(300, 200);
        auto* switcher = new ScreenSwitcher(&window);
        switcher->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        switcher->appeared();
        switcher->showScreen(new ProbeScreen, ScreenSwitcher::Entrance::Fade, 0.5);

        auto* entering = new ProbeScreen;
        auto* panel = new Fill(QColor(40, 40, 40), true, entering);
        panel->setGeometry(0, 0, 300, 200);
        auto* figure = new Fill(Qt::red, false, panel);
        figure->setGeometry(100, 50, 100, 100);
        switcher->showScreen(entering, ScreenSwitcher::Entrance::FadeFromLarger, 0.5);
        m_now += 0.2;
        auto* effect = qobject_cast<tellwick::TransitionEffect*>(entering->graphicsEffect());
        QTRY_VERIFY(effect->opacity() > 0.1 && effect->opacity() < 0.6);
        const double opacity = effect->opacity();

        // Each frame is looked at once the figure has painted it.
        for (int frame = 0; frame < 6; ++frame) {
            const int painted = figure->paints;
            figure->update();
            QTRY_VERIFY(figure->paints > painted);
            const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
            const QColor centre = shown.pixelColor(150, 100);
            QVERIFY2(centre.redF() <= opacity + 0.05,
                     qPrintable(QStringLiteral("frame %1: red %2 at opacity %3").arg(frame).arg(centre.redF()).arg(opacity)));
        }

        // Settled, the panel is opaque again (it is what keeps its updates cheap).
        m_now += 1;
        QTRY_VERIFY(!entering->graphicsEffect());
        QVERIFY(panel->testAttribute(Qt::WA_OpaquePaintEvent));
    }

    // The ring was cyan on the cyan-to-mint fill of the main buttons and could
    // hardly be seen. It must stand out against the fill and the backdrop
    // (contrast ratio 3:1 at least, as for any focus indicator).
    void focusRingStandsOut_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("primary pill") << 0;
        QTest::newRow("accent capsule") << 1;
        QTest::newRow("outline capsule") << 2;
    }

    void focusRingStandsOut()
    {
        QFETCH(int, kind);
        using tellwick::CapsuleButton;
        const CapsuleButton::Look look = kind == 0 ? CapsuleButton::primaryPill(28)
            : kind == 1                            ? CapsuleButton::accentCapsule(8, 12)
                                                   : CapsuleButton::outlineCapsule(paint::uiFont(14));
        Fill backdrop(tellwick::Brand::abyss(), true);
        backdrop.resize(320, 120);
        auto* button = new CapsuleButton(QStringLiteral("All Done"), look, &backdrop);
        button->resize(button->sizeHint());
        button->move(40, 40);
        backdrop.show();
        backdrop.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&backdrop));
        const auto shoot = [&] {
            QCoreApplication::processEvents();
            return backdrop.screen()->grabWindow(backdrop.winId()).toImage();
        };
        const int x = 40 + button->width() / 2;
        const QColor fill = shoot().pixelColor(x, 40 + 7);
        const QColor around = shoot().pixelColor(x, 40 - 4);
        // Activation may have focused it already, without a keyboard reason.
        button->clearFocus();
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        const QImage focused = shoot();
        focused.save(testing::screenshotsDir(QStringLiteral("console")) + QStringLiteral("/focus-ring-%1.png").arg(kind));
        const QColor outer = focused.pixelColor(x, 40 + 1);
        const QColor inner = focused.pixelColor(x, 40 + 3);
        const double againstFill = std::max(contrast(outer, fill), contrast(inner, fill));
        const double againstBackdrop = std::max(contrast(outer, around), contrast(inner, around));
        QVERIFY2(againstFill >= 3, qPrintable(QStringLiteral("ring against the fill: %1").arg(againstFill)));
        QVERIFY2(againstBackdrop >= 3, qPrintable(QStringLiteral("ring against the backdrop: %1").arg(againstBackdrop)));
    }

    // Each press puts the prompt on the clipboard and shows "Copied" for
    // 1.6 s from that press: a second press does not put off the first
    // press's reset. The reset runs on the real clock, so the test measures
    // the times it sees instead of trusting its waits: the second press comes
    // about halfway, and "Copy" must be back no sooner than 1.6 s after the
    // first press and before 1.6 s after the second. Only a stall of most of
    // a second could blur the two, and then the test says so and skips.
    void copiesWithFeedback()
    {
        constexpr qint64 kShownMs = 1600;
        paint::AnimationClock::setManualTime({});
        testing::ModelHarness harness;
        tellwick::OnboardingView view(harness.model());
        view.resize(900, 660);
        view.show();
        tellwick::CopyButton* copy = view.promptRow()->copyButton();
        QGuiApplication::clipboard()->setText("something else");

        QElapsedTimer sinceFirst;
        sinceFirst.start();
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("I just downloaded Tellwick, go check it."));
        QVERIFY(copy->copied());
        QCOMPARE(copy->text(), QStringLiteral("Copied"));
        QCOMPARE(harness.clicks, 1);

        QVERIFY(QTest::qWaitFor([&] { return sinceFirst.elapsed() >= kShownMs / 2; }));
        const qint64 secondAt = sinceFirst.elapsed();
        if (!copy->copied() || secondAt >= kShownMs)
            QSKIP("the machine stalled past the first reset before the second press");
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(harness.clicks, 2);
        QTRY_VERIFY_WITH_TIMEOUT(!copy->copied(), 3 * kShownMs);
        const qint64 clearedAt = sinceFirst.elapsed();
        QVERIFY2(clearedAt >= kShownMs, qPrintable(QStringLiteral("cleared after %1 ms").arg(clearedAt)));
        QVERIFY2(clearedAt - secondAt < kShownMs,
                 qPrintable(QStringLiteral("the second press at %1 ms put the reset off to %2 ms").arg(secondAt).arg(clearedAt)));
        QCOMPARE(copy->text(), QStringLiteral("Copy"));
        // The text selected by hand is the same sentence.
        QCOMPARE(view.promptRow()->promptLabel()->text(), QGuiApplication::clipboard()->text());
        paint::AnimationClock::setManualTime([this] { return m_now; });
    }

    // Every control can be reached with Tab, is pressed by Space or Enter,
    // and has a name for screen readers.
    void keyboard_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("onboarding") << "onboarding";
        QTest::newRow("failed audit") << "audit";
        QTest::newRow("console home") << "home";
        QTest::newRow("console home with the start at login") << "home, installed";
        QTest::newRow("what's new") << "whatsnew";
    }

    void keyboard()
    {
        QFETCH(QString, screen);
        paint::AnimationClock::setInstant(true);
        testing::ModelHarness harness;
        testing::FixtureTool tool(harness.home.resources() + "/skill/bin");
        tool.answer("status", "floor: free\n");
        if (screen != "onboarding" && screen != "audit")
            harness.home.write(".tellwick/.onboarded", "onboarded");
        if (screen == "home, installed")
            harness.home.write("xdg/autostart/tellwick-voice.desktop", "[Desktop Entry]\nType=Application\nName=v\nExec=true\n");
        if (screen.startsWith("home")) {
            harness.home.write(".tellwick/.lastversion", "1.2.3");
            harness.model().setHomeTab(AppModel::HomeTab::Console);
        }
        tellwick::ConsoleWindow window(harness.model());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (screen == "audit") {
            harness.model().startAudit();
            QTRY_VERIFY(!harness.model().auditing());
        }

        // The screen on show has the focus, on its first control: never a
        // window button, where Space would minimise the window. A failed
        // audit gives it to Back once Back shows.
        const auto focusedText = [] {
            const auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            return button ? button->text() : QString();
        };
        if (screen == "audit")
            QTRY_COMPARE(focusedText(), QStringLiteral("Back"));
        else
            QTRY_VERIFY(QApplication::focusWidget());
        QWidget* first = QApplication::focusWidget();
        QVERIFY2(!isWindowButton(first), first->metaObject()->className());
        const QList<QAbstractButton*> buttons = visibleButtons(&window);
        QVERIFY(buttons.size() >= 4);

        // One round of Tab: every control once, each one visible and named
        // (no invisible stops), the window buttons last.
        QList<QWidget*> round { first };
        for (int i = 0; i < 3 * buttons.size() + 10; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == first)
                break;
            round.append(QApplication::focusWidget());
        }
        QCOMPARE(QApplication::focusWidget(), first);
        QCOMPARE(round.size(), buttons.size());
        const auto* toggle = window.findChild<tellwick::ToggleSwitch*>();
        QCOMPARE(toggle && toggle->isVisibleTo(&window), screen == "home, installed");
        const auto firstWindowButton = std::find_if(round.begin(), round.end(), isWindowButton);
        QVERIFY(std::all_of(firstWindowButton, round.end(), isWindowButton));
        for (QAbstractButton* button : buttons) {
            QVERIFY2(round.contains(button), qPrintable("Tab never reaches " + button->text() + button->toolTip()));
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
            QVERIFY(accessible);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), "every control has an accessible name");
        }

        // The screen's main control, pressed from the keyboard.
        auto press = [&](const QString& name, Qt::Key key) {
            for (QAbstractButton* button : buttons) {
                if (button->text() == name) {
                    button->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(button, key);
                    return;
                }
            }
            QFAIL(qPrintable("no button " + name));
        };
        if (screen == "onboarding") {
            press("All Done", Qt::Key_Space);
            QCOMPARE(harness.model().stage(), Stage::Auditing);
        } else if (screen == "audit") {
            press("Back", Qt::Key_Return);
            QTRY_COMPARE(harness.model().stage(), Stage::Onboarding);
        } else if (screen.startsWith("home")) {
            press("Spend", Qt::Key_Enter);
            QTRY_COMPARE(harness.model().homeTab(), AppModel::HomeTab::Spend);
        } else {
            press("Continue", Qt::Key_Space);
            QCOMPARE(harness.model().stage(), Stage::Revealed);
        }
        // After the switch the new screen's first control has the focus.
        QTRY_VERIFY(QApplication::focusWidget() && !isWindowButton(QApplication::focusWidget())
                    && QApplication::focusWidget() != round.first());
    }

    // The start at login from the console home: Space and Enter flip the
    // switch, which writes or removes the user's autostart file; a change
    // made in the desktop's settings shows when the home appears again; a
    // switch that cannot be saved flips back and says so.
    void loginStartSwitch()
    {
        paint::AnimationClock::setInstant(true);
        testing::ModelHarness harness;
        testing::FixtureTool tool(harness.home.resources() + "/skill/bin");
        tool.answer("status", "floor: free\n");
        harness.home.write("xdg/autostart/tellwick-voice.desktop", "[Desktop Entry]\nType=Application\nName=Tellwick Voice\nExec=true\n");
        harness.home.write(".tellwick/.onboarded", "onboarded");
        harness.home.write(".tellwick/.lastversion", "1.2.3");
        harness.model().setHomeTab(AppModel::HomeTab::Console);
        tellwick::ConsoleWindow window(harness.model());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* card = window.findChild<tellwick::LoginStartCard*>();
        QVERIFY(card && card->isVisible());
        tellwick::ToggleSwitch* toggle = card->toggle();
        const QString userFile = harness.home.file(".config/autostart/tellwick-voice.desktop");
        QVERIFY(toggle->isChecked());

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toggle);
        QCOMPARE(accessible->role(), QAccessible::CheckBox);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Start the voice at login"));
        QVERIFY(accessible->state().checked);

        const int clicks = harness.clicks;
        toggle->setFocus(Qt::TabFocusReason);
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(!toggle->isChecked());
        QVERIFY(!harness.model().autostartEnabled());
        QVERIFY(tellwick::AutostartEntry::switchesOff(harness.home.read(".config/autostart/tellwick-voice.desktop")));
        QCOMPARE(card->stateLabel()->text(), QStringLiteral("Off"));
        QVERIFY(!accessible->state().checked);
        QCOMPARE(harness.clicks, clicks + 1);

        QTest::keyClick(toggle, Qt::Key_Return);
        QTRY_VERIFY(toggle->isChecked());
        QVERIFY(!QFileInfo::exists(userFile));
        QCOMPARE(card->stateLabel()->text(), QStringLiteral("On"));

        // Switched off in the desktop's settings (GNOME's key) while the
        // spend home was on show: the console home reads it on its return.
        harness.model().setHomeTab(AppModel::HomeTab::Spend);
        harness.home.write(".config/autostart/tellwick-voice.desktop", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n");
        harness.model().setHomeTab(AppModel::HomeTab::Console);
        QTRY_VERIFY(!toggle->isChecked());

        // A folder full of files in the file's place: nothing can be saved.
        QFile::remove(userFile);
        harness.home.write(".config/autostart/tellwick-voice.desktop/x", "x");
        harness.model().refreshAutostart();
        QVERIFY(toggle->isChecked());
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(toggle->isChecked());
        QVERIFY(harness.model().autostartFailed());
        QVERIFY(card->textLabel()->text().startsWith("Could not change"));
    }

    // The spend home paints every pixel of the window itself. Once it is
    // the only screen, the backdrop beneath it is hidden (drawn, it cost
    // more than every frame of the clock above it); while a screen fades in
    // or out over the spend home, the backdrop shows through and stays.
    void backdropRestsUnderTheSpendHome()
    {
        testing::ModelHarness harness;
        testing::FixtureTool tool(harness.home.resources() + "/skill/bin");
        tool.answer("status", "floor: free\n");
        harness.home.write(".tellwick/.onboarded", "onboarded");
        harness.home.write(".tellwick/.lastversion", "1.2.3");
        tellwick::ConsoleWindow window(harness.model());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        tellwick::FieldBackground* backdrop = window.background();
        QCOMPARE(harness.model().homeTab(), AppModel::HomeTab::Spend);
        QTRY_VERIFY(!backdrop->isVisible());

        harness.model().setHomeTab(AppModel::HomeTab::Console);
        QVERIFY(backdrop->isVisible());
        m_now += 1;
        const auto settled = [&] {
            const auto switchers = window.findChildren<ScreenSwitcher*>();
            return std::none_of(switchers.begin(), switchers.end(), [](ScreenSwitcher* s) { return s->animating(); });
        };
        QTRY_VERIFY(settled());
        QVERIFY(backdrop->isVisible());

        harness.model().setHomeTab(AppModel::HomeTab::Spend);
        m_now += tellwick::RevealedView::kTabSeconds / 2;
        // Frames go by half way through the fade.
        tellwick::SpendHomeView* home = nullptr;
        for (auto* view : window.findChildren<tellwick::SpendHomeView*>())
            home = view->isVisible() ? view : home;
        QVERIFY(home);
        QTRY_VERIFY(home->graphicsEffect()
                    && static_cast<tellwick::TransitionEffect*>(home->graphicsEffect())->opacity() > 0.3);
        QVERIFY(!settled());
        QVERIFY(backdrop->isVisible());
        m_now += tellwick::RevealedView::kTabSeconds;
        QTRY_VERIFY(!backdrop->isVisible());
        QVERIFY(settled());
    }

    // Without the package's entry the card does not show and takes no place
    // in the grid.
    void loginStartHiddenFromABuild()
    {
        paint::AnimationClock::setInstant(true);
        testing::ModelHarness harness;
        harness.home.write(".tellwick/.onboarded", "onboarded");
        harness.home.write(".tellwick/.lastversion", "1.2.3");
        harness.model().setHomeTab(AppModel::HomeTab::Console);
        tellwick::ConsoleWindow window(harness.model());
        window.resize(900, 660);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* home = window.findChild<tellwick::HomeView*>();
        QTRY_VERIFY(home->isVisible());
        QVERIFY(!home->loginStartCard()->isVisible());
        QVERIFY(!harness.model().autostartShown());
        // In one column the hidden card gives up its row and the spacing
        // before it: the grid is shorter by exactly that.
        const int oneColumn = tellwick::AdaptiveGridLayout::kMinColumn;
        const int hidden = home->actionGrid()->heightForWidth(oneColumn);
        tellwick::LoginStartCard* card = home->loginStartCard();
        card->setVisible(true);
        const int row = std::max(card->heightForWidth(oneColumn), card->minimumHeight());
        QCOMPARE(home->actionGrid()->heightForWidth(oneColumn), hidden + row + tellwick::AdaptiveGridLayout::kSpacing);
    }
};

QTEST_MAIN(ScreensBehaviourTest)
#include "tst_screens_behaviour.moc"
