#include "Tellwick/spend/AccountStrip.h"

#include "paint/Brand.h"
#include "Tellwick/spend/SpendFmt.h"
#include "paint/EqualDigits.h"
#include "paint/Fonts.h"
#include "paint/Shapes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tellwick {

namespace {

const QString kLabel = QStringLiteral("ACCOUNTS");
constexpr qreal kSpacing = 10;
constexpr qreal kChipSpacing = 7;
constexpr qreal kDot = 7;
constexpr qreal kPadH = 12;
constexpr qreal kPadV = 7;

QFont labelFont()
{
    QFont font = paint::uiFont(11, paint::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    return font;
}

QFont nameFont(bool current)
{
    return paint::uiFont(12, current ? paint::Semibold : paint::Regular);
}

QFont moneyFont()
{
    return paint::uiFont(12, paint::Semibold);
}

qreal chipHeight()
{
    return QFontMetricsF(moneyFont()).height() + 2 * kPadV;
}

qreal chipWidth(const AccountStat& account)
{
    return kPadH + kDot + kChipSpacing + QFontMetricsF(nameFont(account.current)).horizontalAdvance(account.label)
        + kChipSpacing + paint::equalDigitsWidth(SpendFmt::money(account.cost), moneyFont()) + kPadH;
}

} // namespace

AccountStrip::AccountStrip(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hide();
}

void AccountStrip::setAccounts(const QList<AccountStat>& accounts)
{
    if (accounts == m_accounts)
        return;
    const bool sameShape = accounts.size() == m_accounts.size();
    m_accounts = accounts;
    setVisible(!accounts.isEmpty());
    if (!sameShape || sizeHint() != size())
        updateGeometry();
    update();
}

qreal AccountStrip::contentWidth() const
{
    qreal width = QFontMetricsF(labelFont()).horizontalAdvance(kLabel);
    for (const AccountStat& account : m_accounts)
        width += kSpacing + chipWidth(account);
    return width;
}

QSize AccountStrip::sizeHint() const
{
    if (m_accounts.isEmpty())
        return { 0, 0 };
    return { int(std::ceil(contentWidth())), int(std::ceil(chipHeight())) };
}

QList<QRectF> AccountStrip::chipRects() const
{
    QList<QRectF> rects;
    qreal x = (width() - contentWidth()) / 2 + QFontMetricsF(labelFont()).horizontalAdvance(kLabel) + kSpacing;
    const qreal top = (height() - chipHeight()) / 2;
    for (const AccountStat& account : m_accounts) {
        const qreal w = chipWidth(account);
        rects.append(QRectF(x, top, w, chipHeight()));
        x += w + kSpacing;
    }
    return rects;
}

void AccountStrip::paintEvent(QPaintEvent*)
{
    if (m_accounts.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont label = labelFont();
    const QFontMetricsF labelMetrics(label);
    const qreal middle = height() / 2.0;
    painter.setFont(label);
    painter.setPen(Brand::grey(0.4));
    painter.drawText(QPointF((width() - contentWidth()) / 2, middle - labelMetrics.height() / 2 + labelMetrics.ascent()), kLabel);

    const QList<QRectF> chips = chipRects();
    for (qsizetype i = 0; i < m_accounts.size(); ++i) {
        const AccountStat& account = m_accounts[i];
        const QRectF chip = chips[i];
        const QColor tint = account.current ? Brand::clay() : Brand::slate();
        const QPainterPath shape = paint::capsule(chip.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.fillPath(shape, Brand::withAlpha(tint, 0.1));
        painter.strokePath(shape, QPen(Brand::withAlpha(tint, 0.35), 1));

        qreal x = chip.left() + kPadH;
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(QRectF(x, middle - kDot / 2, kDot, kDot));
        x += kDot + kChipSpacing;

        const QFont name = nameFont(account.current);
        const QFontMetricsF nameMetrics(name);
        painter.setFont(name);
        painter.setPen(account.current ? Brand::paper() : Brand::grey(0.6));
        painter.drawText(QPointF(x, middle - nameMetrics.height() / 2 + nameMetrics.ascent()), account.label);
        x += nameMetrics.horizontalAdvance(account.label) + kChipSpacing;

        const QFontMetricsF moneyMetrics(moneyFont());
        painter.setPen(account.current ? Brand::clay() : Brand::grey(0.5));
        paint::drawEqualDigits(painter, QPointF(x, middle - moneyMetrics.height() / 2 + moneyMetrics.ascent()),
                               SpendFmt::money(account.cost), moneyFont());
    }
}

} // namespace tellwick
