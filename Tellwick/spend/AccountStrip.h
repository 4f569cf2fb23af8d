#pragma once

#include "platform/SpendSnapshot.h"

#include <QList>
#include <QWidget>

namespace tellwick {

// "ACCOUNTS" and one chip per account, the one in use highlighted. Nothing at
// all (hidden) when there are no accounts.
class AccountStrip : public QWidget {
    Q_OBJECT
public:
    explicit AccountStrip(QWidget* parent = nullptr);

    void setAccounts(const QList<AccountStat>& accounts);
    const QList<AccountStat>& accounts() const { return m_accounts; }
    // Where each chip lies, in the widget.
    QList<QRectF> chipRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal contentWidth() const;

    QList<AccountStat> m_accounts;
};

} // namespace tellwick
