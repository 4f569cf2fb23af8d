#pragma once

#include <QBoxLayout>
#include <QWidget>

namespace tellwick {

// Puts a widget in a row of its own, centred and at most maxWidth wide: it
// takes all the width up to that and the rest is shared on either side.
QHBoxLayout* centeredRow(QWidget* widget, int maxWidth = QWIDGETSIZE_MAX);

} // namespace tellwick
