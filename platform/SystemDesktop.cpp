#include "platform/SystemDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

namespace platform {

namespace {

const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// Calls a method without blocking and hands the finished call to done().
template <typename Done>
void callAsync(const QDBusMessage& message, QObject* context, Done done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(QDBusPendingCall::fromError(bus.lastError()));
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done](QDBusPendingCallWatcher*) {
        done(*watcher);
        watcher->deleteLater();
    });
}

} // namespace

void SystemDesktop::openFile(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void SystemDesktop::showInFileManager(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath, kFileManagerService,
                                                       QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
    const QString parent = QFileInfo(path).absolutePath();
    callAsync(call, this, [parent](const QDBusPendingCall& reply) {
        // Without a file manager on the bus, open the containing folder.
        if (reply.isError())
            QDesktopServices::openUrl(QUrl::fromLocalFile(parent));
    });
}

QString SystemDesktop::notificationBody(const QString& message, bool serverReadsMarkup)
{
    return serverReadsMarkup ? message.toHtmlEscaped() : message;
}

void SystemDesktop::notify(const QString& title, const QString& subtitle, const QString& message)
{
    // Ask first whether the server reads markup in bodies, then post. The texts
    // travel as D-Bus strings: nothing is parsed or run on the way.
    const QDBusMessage capabilities = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyService,
                                                                     QStringLiteral("GetCapabilities"));
    QPointer<SystemDesktop> self(this);
    callAsync(capabilities, this, [self, title, subtitle, message](const QDBusPendingCall& call) {
        if (!self)
            return;
        QDBusPendingReply<QStringList> reply(call);
        const bool markup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
        QDBusMessage notify = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyService,
                                                             QStringLiteral("Notify"));
        notify << title                     // app_name
               << uint(0)                   // replaces_id
               << QString()                 // app_icon
               << subtitle                  // summary
               << notificationBody(message, markup)
               << QStringList()             // actions
               << QVariantMap()             // hints
               << int(-1);                  // expire_timeout: the server's default
        callAsync(notify, self, [](const QDBusPendingCall&) {});
    });
}

} // namespace platform
