#include "glow/HudStyle.h"

#include "paint/Fonts.h"

namespace glow::HudStyle {

QColor rgb(const Rgba& colour)
{
    return QColor::fromRgbF(float(colour.r), float(colour.g), float(colour.b), float(colour.opacity));
}

QFont headerFont()
{
    QFont font = paint::roundedFont(10.5, paint::Semibold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

QFont transcriptFont() { return paint::roundedFont(14.5, paint::Medium); }
QFont placeholderFont() { return paint::roundedFont(13.5, paint::Regular); }
QFont caretFont() { return paint::uiFont(8); }
QFont labelFont() { return paint::roundedFont(12.5, paint::Semibold); }
QFont speakingFont() { return paint::roundedFont(11.5, paint::Regular); }
QFont chipFont(bool semibold) { return paint::roundedFont(11, semibold ? paint::Semibold : paint::Medium); }

} // namespace glow::HudStyle
