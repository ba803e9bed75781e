// Window font and its substitutes.
#include "window/WindowFont.h"

#include <QApplication>

namespace {
const QString FontName = QString::fromUtf8("ＭＳ Ｐゴシック");
}

QFont WindowFont()
{
    QFont font(FontName);
    font.setPixelSize(12);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void InstallWindowFont()
{
    // IPA's proportional gothic has the metrics the layout was made with; the
    // others are Japanese-capable faces common on desktops. Windows has the face
    // itself only with its Japanese fonts; the UI gothic of the same design
    // comes with them, Meiryo UI too, and Yu Gothic UI with every Windows 10 and
    // 11.
    QFont::insertSubstitutions(FontName, {QStringLiteral("IPAPGothic"), QStringLiteral("IPA PGothic"),
                                          QStringLiteral("VL PGothic"), QStringLiteral("Noto Sans CJK JP"),
                                          QStringLiteral("TakaoPGothic"), QStringLiteral("MS UI Gothic"),
                                          QStringLiteral("Meiryo UI"), QStringLiteral("Yu Gothic UI")});
    QApplication::setFont(WindowFont());
}
