/*
 * Checks three free functions of windowposition against fixed tables through Qt Test's data-driven
 * slots, where each _data slot fills columns that the same-named slot then fetches row by row. A
 * twips value must format to the given text and parse back to the identical float. A requested
 * window position must be kept or replaced depending on how it lies against two side-by-side
 * screens and a usable area. A platform plugin name must tell whether window positions can be
 * known. No state is shared between slots, so every row stands on its own.
 */
#include "windowposition.h"

#include <QtTest>

class TestWindowPosition : public QObject
{
    Q_OBJECT

private slots:
    void writtenTextReadsBackTheSame_data();
    void writtenTextReadsBackTheSame();
    void reachable_data();
    void reachable();
    void positionKnown_data();
    void positionKnown();
};

void TestWindowPosition::writtenTextReadsBackTheSame_data()
{
    // Each row pairs a twips value with its exact text: whole numbers are written without a
    // decimal part, and 1200.5 keeps its one decimal.
    QTest::addColumn<float>("twips");
    QTest::addColumn<QString>("text");
    QTest::newRow("default") << 1000.0f << "1000";
    QTest::newRow("pixel multiple") << 1005.0f << "1005";
    QTest::newRow("negative") << -450.0f << "-450";
    QTest::newRow("zero") << 0.0f << "0";
    QTest::newRow("fraction") << 1200.5f << "1200.5";
    QTest::newRow("largest screen edge") << 491505.0f << "491505";
}

void TestWindowPosition::writtenTextReadsBackTheSame()
{
    QFETCH(float, twips);
    QFETCH(QString, text);
    QCOMPARE(windowposition::formatTwips(twips), text);
    // The comparison is exact, which holds for these rows because every value, 1200.5 included, is
    // exactly representable as a float.
    QCOMPARE(windowposition::parseTwips(text), std::optional<float>(twips));
}

void TestWindowPosition::reachable_data()
{
    QTest::addColumn<QPoint>("asked");
    QTest::addColumn<QPoint>("expected");
    // Two screens side by side; the primary's usable area starts below a 30-pixel panel.
    QTest::newRow("on the first screen") << QPoint(100, 100) << QPoint(100, 100);
    QTest::newRow("on the second screen") << QPoint(2000, 500) << QPoint(2000, 500);
    QTest::newRow("title bar just on screen") << QPoint(-400, -10) << QPoint(-400, -10);
    // A top 150 pixels above the screens is replaced, while 10 pixels above is kept; the
    // replacement (67, 97) equals the usable area's corner (0, 30) plus 67 in each direction.
    QTest::newRow("only the bottom on screen") << QPoint(100, -150) << QPoint(67, 97);
    // x 3840 is where the second screen ends, so a window starting there lies wholly right of both
    // screens; likewise y 1080 in the next row lies wholly below them.
    QTest::newRow("right of everything") << QPoint(3840, 0) << QPoint(67, 97);
    QTest::newRow("below everything") << QPoint(10, 1080) << QPoint(67, 97);
}

void TestWindowPosition::reachable()
{
    QFETCH(QPoint, asked);
    QFETCH(QPoint, expected);
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)};
    // The 414 passed with the asked point is the same for every row, and the usable area leaves
    // out only the top 30 pixels of the first screen.
    QCOMPARE(windowposition::reachable(asked, 414, screens, QRect(0, 30, 1920, 1050)), expected);
}

void TestWindowPosition::positionKnown_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("known");
    QTest::newRow("X11") << "xcb" << true;
    QTest::newRow("offscreen") << "offscreen" << true;
    // The two Wayland rows make sure a variant plugin name is judged like the plain one.
    QTest::newRow("Wayland") << "wayland" << false;
    QTest::newRow("Wayland with EGL") << "wayland-egl" << false;
}

void TestWindowPosition::positionKnown()
{
    QFETCH(QString, platform);
    QFETCH(bool, known);
    QCOMPARE(windowposition::positionKnown(platform), known);
}

QTEST_GUILESS_MAIN(TestWindowPosition)
#include "tst_windowposition.moc"
