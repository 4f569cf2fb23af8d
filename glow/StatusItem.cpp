#include "glow/StatusItem.h"

#include "glow/GlowApp.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>

namespace glow {

QIcon StatusItem::titleIcon()
{
    QIcon icon;
    for (int size : { 16, 22, 24, 32, 48, 64 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font;
        font.setPixelSize(int(size * 0.9));
        QPainterPath glyph;
        glyph.addText(0, 0, font, kTitle);
        // Centre the glyph's ink, and outline it thinly in dark so it reads
        // on light panels as well as dark ones.
        const QRectF ink = glyph.boundingRect();
        glyph.translate(QPointF(size, size) / 2 - ink.center());
        painter.strokePath(glyph, QPen(QColor(0, 0, 0, 110), std::max(1.0, size / 16.0)));
        painter.fillPath(glyph, QColor(240, 244, 250));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

StatusItem::StatusItem(GlowApp& overlay)
{
    QAction* title = m_menu.addAction(QStringLiteral("Tellwick"));
    title->setEnabled(false);
    m_menu.addSeparator();
    const auto add = [&](const QString& text, const QKeySequence& key, void (GlowApp::*command)()) {
        QAction* action = m_menu.addAction(text);
        action->setShortcut(key);
        action->setShortcutVisibleInContextMenu(true);
        connect(action, &QAction::triggered, &overlay, command);
    };
    add(QStringLiteral("Send what I said"), QKeySequence(Qt::CTRL | Qt::Key_S), &GlowApp::sendNow);
    add(QStringLiteral("Clear live transcript"), QKeySequence(Qt::CTRL | Qt::Key_K), &GlowApp::clearNow);
    add(QStringLiteral("Voice history"), QKeySequence(Qt::CTRL | Qt::Key_H), &GlowApp::showHistory);
    m_menu.addSeparator();
    add(QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), &GlowApp::quit);

    m_tray = std::make_unique<QSystemTrayIcon>(titleIcon());
    m_tray->setToolTip(QStringLiteral("Tellwick"));
    m_tray->setContextMenu(&m_menu);
    // A left click opens the menu too, as a status item's would.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu.popup(QCursor::pos());
    });
    m_tray->show();
}

StatusItem::~StatusItem() = default;

} // namespace glow
