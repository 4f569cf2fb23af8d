#include "Tellwick/screens/CopyButton.h"

#include "paint/Brand.h"
#include "paint/Fonts.h"
#include "paint/FrameTicker.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace tellwick {

CopyButton::CopyButton(QWidget* parent)
    : CapsuleButton(QStringLiteral("Copy"), lookFor(false), parent)
{
    setSymbol(QStringLiteral("doc.on.doc"));
    setToolTip(QStringLiteral("Copy the prompt to the clipboard"));
}

CapsuleButton::Look CopyButton::lookFor(bool copied)
{
    Look look;
    look.fill = Fill::Colour;
    look.fillColour = Brand::white(0.08);
    look.outline = Brand::withAlpha(Brand::mint(), copied ? 0.55 : 0.22);
    look.foreground = copied ? Brand::mint() : Brand::frost();
    look.font = paint::uiFont(12, paint::Semibold);
    look.symbolSize = 12;
    look.spacing = 5;
    look.paddingH = 11;
    look.paddingV = 7;
    return look;
}

void CopyButton::setCopied(bool copied)
{
    if (copied == m_copied)
        return;
    m_copied = copied;
    setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    setSymbol(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    m_progress.animateTo(copied ? 1 : 0, copied ? 0.15 : 0.3, paint::Easing::EaseOut);
    update();
}

void CopyButton::copy(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    setCopied(true);
    QPointer<CopyButton> guarded(this);
    QTimer::singleShot(kCopiedMs, this, [guarded] {
        if (guarded)
            guarded->setCopied(false);
    });
}

QSize CopyButton::sizeHint() const
{
    // Wide enough for either word, so the row does not jump.
    const QSizeF copy = contentSize(lookFor(false), QStringLiteral("doc.on.doc"), QStringLiteral("Copy"));
    const QSizeF copied = contentSize(lookFor(true), QStringLiteral("checkmark"), QStringLiteral("Copied"));
    const Look& l = look();
    return { int(std::ceil(std::max(copy.width(), copied.width()) + 2 * l.paddingH)),
             int(std::ceil(std::max(copy.height(), copied.height()) + 2 * l.paddingV)) };
}

void CopyButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double p = m_progress.value();
    const qreal opacity = stateOpacity();
    // The two looks cross-fade: background and outline, then symbol and word.
    paintBackground(painter, lookFor(false), opacity * (1 - p));
    paintBackground(painter, lookFor(true), opacity * p);
    paintContent(painter, lookFor(false), QStringLiteral("doc.on.doc"), QStringLiteral("Copy"), opacity * (1 - p));
    paintContent(painter, lookFor(true), QStringLiteral("checkmark"), QStringLiteral("Copied"), opacity * p);
    paintFocusRing(painter);
    if (m_progress.running())
        paint::FrameTicker::shared().requestFrame(this);
}

} // namespace tellwick
