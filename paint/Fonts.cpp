#include "paint/Fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>

namespace paint {

namespace {

const QString kInter = QStringLiteral("Inter");
const QString kIcons = QStringLiteral("Material Icons");
const QString kRounded = QStringLiteral("Quicksand");

void loadIfMissing(const QString& family, const QStringList& files)
{
    if (QFontDatabase::families().contains(family))
        return;
    for (const QString& file : files)
        QFontDatabase::addApplicationFont(file);
}

QFont sized(QFont font, qreal size)
{
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

} // namespace

void loadFonts()
{
    const QString inter = QStringLiteral("/usr/share/fonts/opentype/inter/");
    loadIfMissing(kInter, { inter + "Inter-Regular.otf", inter + "Inter-Medium.otf", inter + "Inter-SemiBold.otf",
                            inter + "Inter-Bold.otf" });
    loadIfMissing(kRounded, { QStringLiteral("/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf") });
    loadIfMissing(kIcons, { QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf") });
    if (haveInter() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setFont(uiFont(13));
}

bool haveInter()
{
    return QFontDatabase::families().contains(kInter);
}

QFont uiFont(qreal size, Weight weight)
{
    QFont font(kInter);
    font.setWeight(QFont::Weight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    return sized(font, size);
}

QFont roundedFont(qreal size, Weight weight)
{
    if (!QFontDatabase::families().contains(kRounded))
        return uiFont(size, weight);
    QFont font(kRounded);
    font.setWeight(QFont::Weight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    return sized(font, size);
}

QFont monoFont(qreal size)
{
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), size);
}

QFont iconFont(qreal size)
{
    QFont font(kIcons);
    font.setHintingPreference(QFont::PreferNoHinting);
    return sized(font, size);
}

} // namespace paint
