#pragma once

#include "platform/SpendSnapshot.h"

#include <QObject>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace tellwick {

// Asks the local spend meter for one snapshot at a time. Requests are not
// serialised; each good answer is decoded off the main thread and announced.
class SpendMeter : public QObject {
    Q_OBJECT
public:
    explicit SpendMeter(QUrl url, QObject* parent = nullptr);

    // The meter on loopback, unless TW_TOKENS_URL gives a usable http(s) URL.
    static QUrl chooseUrl(const std::optional<QString>& fromEnvironment);
    static const QUrl& defaultUrl();

    const QUrl& url() const { return m_url; }

    // One GET, never answered from a cache, abandoned after 2.0 s.
    void fetch();

    // A snapshot is a few kilobytes; a body past this is not one.
    static constexpr qint64 kBodyLimit = 4 * 1024 * 1024;
    static constexpr int kTimeoutMs = 2000;

signals:
    void snapshotArrived(const tellwick::SpendSnapshot& snapshot);
    // Every fetch ends with this, after its snapshot if it brought one.
    void fetchEnded(bool gotSnapshot);

private:
    QNetworkAccessManager* network();

    QUrl m_url;
    QNetworkAccessManager* m_network = nullptr;
};

} // namespace tellwick
