#include "ArialFont.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QStringList>

#include <cmath>

namespace arial_font {
namespace {

constexpr int PixelSize = 13;

QString PrintableAscii()
{
    QString text;
    for (char16_t character = 0x20; character < 0x7f; ++character) text += QChar(character);
    return text;
}

// Whether the two fonts advance every printable ASCII character alike, in
// their design metrics (no hinting, which depends on the screen).
bool SameMetrics(const QRawFont& a, const QRawFont& b)
{
    const QString text = PrintableAscii();
    const QList<QPointF> first =
        a.advancesForGlyphIndexes(a.glyphIndexesForString(text), QRawFont::UseDesignMetrics);
    const QList<QPointF> second =
        b.advancesForGlyphIndexes(b.glyphIndexesForString(text), QRawFont::UseDesignMetrics);
    if (first.size() != text.size() || second.size() != text.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (std::abs(first[i].x() - second[i].x()) > 0.01) return false;
    }
    return true;
}

} // namespace

void ProvideArial(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    const QRawFont own(bytes, PixelSize);
    if (!own.isValid()) return;
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(PixelSize);
    if (SameMetrics(QRawFont::fromFont(arial), own)) return;
    // Adding a font empties Qt's cache of resolved fonts, "Arial" among them.
    const QStringList families =
        QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFontFromData(bytes));
    if (!families.isEmpty()) QFont::insertSubstitution(QStringLiteral("Arial"), families.first());
}

} // namespace arial_font
