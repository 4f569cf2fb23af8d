#include "Tellwick/spend/SpendMeter.h"

#include "platform/MainThread.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace tellwick {

namespace {

// Errors below 100 are transport failures (refused, closed, timed out,
// aborted): no whole body arrived. HTTP error statuses come with a body,
// which is decoded like any other.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && int(error) < 100;
}

} // namespace

SpendMeter::SpendMeter(QUrl url, QObject* parent)
    : QObject(parent)
    , m_url(std::move(url))
{
}

const QUrl& SpendMeter::defaultUrl()
{
    static const QUrl url(QStringLiteral("http://127.0.0.1:8799/"));
    return url;
}

QUrl SpendMeter::chooseUrl(const std::optional<QString>& fromEnvironment)
{
    if (!fromEnvironment)
        return defaultUrl();
    const QUrl url(*fromEnvironment, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool usable = url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
    return usable ? url : defaultUrl();
}

QNetworkAccessManager* SpendMeter::network()
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setProxy(QNetworkProxy::NoProxy);
    }
    return m_network;
}

void SpendMeter::fetch()
{
    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = network()->get(request);

    // The transfer time-out only limits idle time; this is the hard limit.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(kTimeoutMs);

    // The network layer reads ahead of us on its own thread; a bounded read
    // buffer makes it stop at the limit instead of holding a whole endless
    // body, and the check below ends the transfer as soon as the limit passes.
    reply->setReadBufferSize(kBodyLimit + 1);
    auto oversized = std::make_shared<bool>(false);
    auto checkSize = [reply, oversized](qint64 received, qint64 announced) {
        if (*oversized || (received <= kBodyLimit && announced <= kBodyLimit))
            return;
        *oversized = true;
        reply->abort();
    };
    connect(reply, &QNetworkReply::downloadProgress, reply, checkSize);
    connect(reply, &QNetworkReply::readyRead, reply, [reply, checkSize] { checkSize(reply->bytesAvailable(), -1); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, oversized] {
        reply->deleteLater();
        if (*oversized || isTransportError(reply->error())) {
            emit fetchEnded(false);
            return;
        }
        const QByteArray body = reply->readAll();
        platform::runInBackground(
            this, [body] { return SpendSnapshot::decode(body); },
            [](SpendMeter& meter, std::optional<SpendSnapshot> snapshot) {
                if (snapshot)
                    emit meter.snapshotArrived(*snapshot);
                emit meter.fetchEnded(snapshot.has_value());
            });
    });
}

} // namespace tellwick
