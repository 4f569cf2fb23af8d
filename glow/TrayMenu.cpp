#include "glow/TrayMenu.h"

#include <QKeyEvent>

namespace glow {

void TrayMenu::keyPressEvent(QKeyEvent* event)
{
    // The same key on the number pad counts the same.
    const QKeySequence pressed(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
    for (QAction* action : actions()) {
        if (action->isSeparator() || !action->isEnabled() || !action->isVisible() || !action->shortcuts().contains(pressed))
            continue;
        event->accept();
        // Closed first: the command may open a window or end the program.
        close();
        action->trigger();
        return;
    }
    QMenu::keyPressEvent(event);
}

} // namespace glow
