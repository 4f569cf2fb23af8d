#include "Tellwick/screens/CenteredColumn.h"

#include <QWidget>

namespace tellwick {

QHBoxLayout* centeredRow(QWidget* widget, int maxWidth)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    if (maxWidth != QWIDGETSIZE_MAX) {
        widget->setMaximumWidth(maxWidth);
        widget->setSizePolicy(QSizePolicy::Expanding, widget->sizePolicy().verticalPolicy());
        row->addWidget(widget, 1000);
    } else {
        row->addWidget(widget);
    }
    row->addStretch(1);
    return row;
}

} // namespace tellwick
