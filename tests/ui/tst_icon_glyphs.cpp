// Every symbol the screens draw as text (the glyph icons of rows, buttons
// and cards in the QML files) is in a font this system has, so that none is
// drawn as an empty box. Letters, digits, punctuation and CJK text are the
// fonts' ordinary job and are not listed; symbols are.

#include "support/test_env.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>
#include <QRegularExpression>

namespace {

// Symbols: arrows, technical and geometric shapes, dingbats, pictographs
// and the like.
bool isSymbol(char32_t c) {
    if (c < 0x80) return false;
    if (c >= 0x2E80 && c <= 0x9FFF) return false;  // CJK
    if (c >= 0xAC00 && c <= 0xD7AF) return false;  // Hangul
    if (c >= 0xFF00 && c <= 0xFFEF) return false;  // full-width forms
    if (c >= 0xFE00 && c <= 0xFE0F) return false;  // variation selectors
    if (c == 0x200D) return false;                 // joiner
    const QChar::Category category = QChar::category(c);
    return category == QChar::Symbol_Other || category == QChar::Symbol_Math || category == QChar::Symbol_Modifier ||
           category == QChar::Other_NotAssigned || (c >= 0x2190 && c <= 0x2BFF) || c >= 0x1F000;
}

}  // namespace

class IconGlyphsTest : public QObject {
    Q_OBJECT

private slots:
    void everySymbolUsedIsInAFont() {
        const QString root = qEnvironmentVariable("MORAVINE_SOURCE_DIR");
        if (root.isEmpty()) QSKIP("MORAVINE_SOURCE_DIR is not set");
        QList<QRawFont> fonts;
        for (const QString &family : QFontDatabase::families()) {
            QFont font(family);
            font.setPixelSize(16);
            const QRawFont raw = QRawFont::fromFont(font);
            if (raw.isValid()) fonts << raw;
        }
        QVERIFY(!fonts.isEmpty());
        const auto renders = [&](char32_t c) {
            for (const QRawFont &font : std::as_const(fonts))
                if (font.supportsCharacter(c)) return true;
            return false;
        };

        // String literals of the QML files.
        static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
        QStringList missing;
        int symbols = 0;
        QDirIterator files(root + QStringLiteral("/app"), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
            for (qsizetype n = 0; n < lines.size(); ++n) {
                const QString &line = lines.at(n);
                if (line.trimmed().startsWith(QStringLiteral("//"))) continue;
                for (const QRegularExpressionMatch &m : literal.globalMatch(line)) {
                    for (char32_t c : m.captured(1).toUcs4()) {
                        if (!isSymbol(c)) continue;
                        ++symbols;
                        if (!renders(c))
                            missing << QStringLiteral("U+%1 \"%2\" in %3:%4")
                                           .arg(quint32(c), 4, 16, QLatin1Char('0'))
                                           .arg(QString::fromUcs4(&c, 1), QDir(root).relativeFilePath(path))
                                           .arg(n + 1);
                    }
                }
            }
        }
        QVERIFY2(symbols > 20, "the screens' glyphs were not found");
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no font has:\n") + missing.join(u'\n')));
    }
};

MORAVINE_TEST_MAIN(IconGlyphsTest)
#include "tst_icon_glyphs.moc"
