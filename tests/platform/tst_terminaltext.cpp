// What goes to the terminal: control characters made visible, every script kept.
#include "platform/terminaltext.h"

#include <QtTest>

// Checks platform::terminalText, which turns a QString into the UTF-8 bytes that are written to a
// terminal.
class TestTerminalText : public QObject
{
    Q_OBJECT

private slots:
    void controlsAreShownNotObeyed_data();
    void controlsAreShownNotObeyed();
};

void TestTerminalText::controlsAreShownNotObeyed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("a title change and a clear screen")
        << QStringLiteral("x\x1b]0;PWNED\x07\x1b[2J.png") << QByteArray("x\\x1b]0;PWNED\\x07\\x1b[2J.png");
    // Ordinary whitespace is escaped too, so a name stays on one line.
    QTest::newRow("carriage return, line feed, tab")
        << QStringLiteral("a\rb\nc\td") << QByteArray("a\\x0db\\x0ac\\x09d");
    QTest::newRow("delete and a C1 control (CSI)")
        << QString::fromUtf16(u"a\u007fb\u009bc") << QByteArray("a\\x7fb\\x9bc");
    QTest::newRow("a right-to-left override")
        << QString::fromUtf16(u"photo\u202egpj.exe") << QByteArray("photo\\u202egpj.exe");
    QTest::newRow("a lone surrogate")
        << (QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b")) << QByteArray("a\\ud800b");
    // Printable text in any script passes through as its plain UTF-8.
    QTest::newRow("Japanese kept") << QStringLiteral("写真・ルミナータ.jpg")
                                   << QStringLiteral("写真・ルミナータ.jpg").toUtf8();
    QTest::newRow("emoji kept") << QStringLiteral("🐱🎌.png") << QStringLiteral("🐱🎌.png").toUtf8();
    QTest::newRow("half-width katakana and full-width letters kept")
        << QStringLiteral("ｶﾞｿﾞｳ ＭＳ.bmp") << QStringLiteral("ｶﾞｿﾞｳ ＭＳ.bmp").toUtf8();
}

void TestTerminalText::controlsAreShownNotObeyed()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    QCOMPARE(platform::terminalText(text), written);
}

QTEST_GUILESS_MAIN(TestTerminalText)
#include "tst_terminaltext.moc"
