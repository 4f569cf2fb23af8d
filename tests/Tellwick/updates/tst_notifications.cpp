#include "platform/SystemDesktop.h"
#include "support/ModelHarness.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QProcess>
#include <QTest>
#include <QUrl>

// A notification server on a private session bus, as a desktop would run one.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList capabilities;
    QStringList received; // app name | summary | body

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        received.append(appName + "|" + summary + "|" + body);
        return uint(received.size());
    }
};

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

// Stands in for the desktop's URL handler, to see the fallback without
// starting a real program.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

class NotificationsTest : public QObject {
    Q_OBJECT

private:
    QProcess m_bus;
    FakeNotifications m_notifications;
    FakeFileManager m_files;
    OpenedUrls m_opened;

    void serve(const QString& service, QObject* object)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), "services");
        QVERIFY(bus.registerService(service));
        QVERIFY(bus.registerObject("/" + QString(service).replace('.', '/'), object, QDBusConnection::ExportAllSlots));
    }

private slots:
    void initTestCase()
    {
        // A private bus, so nothing reaches the real desktop and the test
        // runs the same with or without one.
        m_bus.start("dbus-daemon", { "--session", "--nofork", "--print-address=1" });
        QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is needed for this test");
        QVERIFY(m_bus.waitForReadyRead(5000));
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QDesktopServices::setUrlHandler("file", &m_opened, "open");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler("file");
        m_bus.kill();
        m_bus.waitForFinished();
    }

    void showsTheFolderInTheFileManagerFallback()
    {
        // No file manager on the bus yet: the containing folder opens.
        platform::SystemDesktop desktop;
        desktop.showInFileManager("/home/ada/.config/quillet/history");
        QTRY_COMPARE(m_opened.urls, QList<QUrl> { QUrl::fromLocalFile("/home/ada/.config/quillet") });
    }

    void showsTheFolderInTheFileManager()
    {
        serve("org.freedesktop.FileManager1", &m_files);
        platform::SystemDesktop desktop;
        desktop.showInFileManager("/home/ada/.config/quillet/history");
        QTRY_COMPARE(m_files.shown, QStringList { "file:///home/ada/.config/quillet/history" });
    }

    // A version text is data, never markup or script: it shows as written.
    void postsTheNoticeAsWritten_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("body");
        const QString version = R"(2.0 "beta" \ <b>&amp;</b>)";
        QTest::newRow("plain server") << false
                                      << "Tellwick " + version + " is available. Open Tellwick to install it.";
        QTest::newRow("markup server")
            << true << R"(Tellwick 2.0 &quot;beta&quot; \ &lt;b&gt;&amp;amp;&lt;/b&gt; is available. Open Tellwick to install it.)";
    }

    void postsTheNoticeAsWritten()
    {
        QFETCH(bool, markup);
        QFETCH(QString, body);
        static bool served = false;
        if (!served) {
            serve("org.freedesktop.Notifications", &m_notifications);
            served = true;
        }
        m_notifications.capabilities = markup ? QStringList { "body", "body-markup" } : QStringList { "body" };
        m_notifications.received.clear();

        testing::ModelHarness harness;
        platform::SystemDesktop desktop;
        tellwick::AppContext context = harness.context();
        context.desktop = &desktop;
        tellwick::AppModel model(context);
        model.postUpdateNotification(R"(2.0 "beta" \ <b>&amp;</b>)");
        QTRY_COMPARE(m_notifications.received.size(), 1);
        QCOMPARE(m_notifications.received.first(), "Tellwick|Update ready|" + body);
    }
};

QTEST_MAIN(NotificationsTest)
#include "tst_notifications.moc"
