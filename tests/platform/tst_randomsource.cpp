/*
 * Checks platform::RandomSource, whose next returns floats, whose reseed starts a repeatable
 * sequence, and whose reseedFromClock seeds from the current time. One slot draws 800000 values
 * from a fixed seed, checks that each lies in [0, 1), and tests how they spread over eight equal
 * bins with a chi-square sum. The other slot checks that equal seeds give equal sequences, and
 * that two clock seeds taken a short wait apart do not.
 */
#include "platform/randomsource.h"

#include <QtTest>

#include <array>
#include <cmath>

class TestRandomSource : public QObject
{
    Q_OBJECT

private slots:
    void drawsStayBelowOneAndPiecesAreUniform();
    void reseedRepeatsAndClockReseedsDiffer();
};

void TestRandomSource::drawsStayBelowOneAndPiecesAreUniform()
{
    platform::RandomSource random;
    random.reseed(7);
    constexpr int Draws = 800000;
    std::array<int, 8> counts{};
    for (int i = 0; i < Draws; ++i) {
        const float r = random.next();
        QVERIFY(r >= 0.0f && r < 1.0f);
        // floor(8r) maps [0, 1) onto bins 0 to 7; for example, r = 0.999 gives 7.
        const int k = int(std::floor(8.0 * double(r)));
        QVERIFY(k >= 0 && k < 8);
        ++counts[k];
    }
    // Chi-square with 7 degrees of freedom; 24.32 is the 0.1 % critical value.
    double chi = 0;
    for (int c : counts)
        chi += std::pow(c - Draws / 8.0, 2) / (Draws / 8.0);
    QVERIFY2(chi < 24.32, qPrintable(QString::number(chi)));
}

void TestRandomSource::reseedRepeatsAndClockReseedsDiffer()
{
    platform::RandomSource a, b;
    a.reseed(42);
    b.reseed(42);
    for (int i = 0; i < 100; ++i)
        QCOMPARE(a.next(), b.next());
    a.reseedFromClock();
    // The 2 ms wait lets the two clock reads differ.
    QTest::qWait(2);
    b.reseedFromClock();
    bool differ = false;
    for (int i = 0; i < 10; ++i)
        differ |= a.next() != b.next();
    QVERIFY(differ);
}

QTEST_GUILESS_MAIN(TestRandomSource)
#include "tst_randomsource.moc"
