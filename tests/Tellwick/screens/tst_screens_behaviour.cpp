#include "Tellwick/screens/AuditView.h"
#include "Tellwick/screens/CapsuleButton.h"
#include "Tellwick/screens/ConsoleScreen.h"
#include "Tellwick/screens/ConsoleWindow.h"
#include "Tellwick/screens/CopyButton.h"
#include "Tellwick/screens/OnboardingView.h"
#include "Tellwick/screens/PromptRow.h"
#include "Tellwick/screens/ScreenSwitcher.h"
#include "Tellwick/screens/TransitionEffect.h"
#include "paint/Animation.h"
#include "paint/Fonts.h"
#include "support/FixtureTool.h"
#include "support/ModelHarness.h"

#include <QAccessible>
#include <QClipboard>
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
    void paintEvent(QPaintEvent* event) override { QPainter(this).fillRect(event->rect(), m_colour); }

private:
    QColor m_colour;
};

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

        m_now += 0.25;
        QTest::qWait(40);
        QVERIFY(effect->opacity() > 0.3 && effect->opacity() < 0.9);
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
        QTest::qWait(40);
        const double opacity = qobject_cast<tellwick::TransitionEffect*>(entering->graphicsEffect())->opacity();
        QVERIFY(opacity > 0.1 && opacity < 0.6);

        for (int frame = 0; frame < 6; ++frame) {
            figure->update();
            QTest::qWait(20);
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

    // Each press puts the prompt on the clipboard and shows "Copied" for
    // 1.6 s from that press.
    void copiesWithFeedback()
    {
        paint::AnimationClock::setManualTime({});
        testing::ModelHarness harness;
        tellwick::OnboardingView view(harness.model());
        view.resize(900, 660);
        view.show();
        tellwick::CopyButton* copy = view.promptRow()->copyButton();
        QGuiApplication::clipboard()->setText("something else");

        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("I just downloaded Tellwick, go check it."));
        QVERIFY(copy->copied());
        QCOMPARE(copy->text(), QStringLiteral("Copied"));
        QCOMPARE(harness.clicks, 1);
        QTest::qWait(1000);
        QTest::mouseClick(copy, Qt::LeftButton);
        QTest::qWait(700);
        QVERIFY2(!copy->copied(), "the first press's reset clears it 1.6 s after the first press");
        QTRY_COMPARE_WITH_TIMEOUT(copy->text(), QStringLiteral("Copy"), 2000);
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
        if (screen == "home") {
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
        QTest::qWait(50);

        const QList<QAbstractButton*> buttons = visibleButtons(&window);
        QVERIFY(buttons.size() >= 4);
        QSet<QWidget*> reached;
        for (int i = 0; i < 3 * buttons.size() + 10; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
            reached.insert(QApplication::focusWidget());
        }
        for (QAbstractButton* button : buttons) {
            QVERIFY2(reached.contains(button), qPrintable("Tab never reaches " + button->text() + button->toolTip()));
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
        } else if (screen == "home") {
            press("Spend", Qt::Key_Enter);
            QTRY_COMPARE(harness.model().homeTab(), AppModel::HomeTab::Spend);
        } else {
            press("Continue", Qt::Key_Space);
            QCOMPARE(harness.model().stage(), Stage::Revealed);
        }
    }
};

QTEST_MAIN(ScreensBehaviourTest)
#include "tst_screens_behaviour.moc"
