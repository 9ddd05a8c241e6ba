#include "commandline.h"

#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
};

void TestCommandLine::parses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("picture");
    using A = CommandLine::Action;
    QTest::newRow("nothing") << QStringList{"luminata"} << int(A::Play) << QString();
    QTest::newRow("a picture") << QStringList{"luminata", "写真 1.jpg"} << int(A::Play) << "写真 1.jpg";
    QTest::newRow("a picture after --") << QStringList{"luminata", "--", "-odd.png"} << int(A::Play) << "-odd.png";
    QTest::newRow("--help") << QStringList{"luminata", "--help"} << int(A::ShowHelp) << QString();
    QTest::newRow("-h with a picture") << QStringList{"luminata", "a.png", "-h"} << int(A::ShowHelp) << QString();
    QTest::newRow("--version") << QStringList{"luminata", "--version"} << int(A::ShowVersion) << QString();
    QTest::newRow("-v") << QStringList{"luminata", "-v"} << int(A::ShowVersion) << QString();
    QTest::newRow("unknown option") << QStringList{"luminata", "--colour"} << int(A::Wrong) << QString();
    QTest::newRow("unknown short option") << QStringList{"luminata", "-x"} << int(A::Wrong) << QString();
    QTest::newRow("two pictures") << QStringList{"luminata", "a.png", "b.png"} << int(A::Wrong) << QString();
}

void TestCommandLine::parses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, picture);
    const CommandLine line = CommandLine::parse(arguments);
    QCOMPARE(int(line.action), action);
    QCOMPARE(line.picture, picture);
    QCOMPARE(line.complaint.isEmpty(), line.action != CommandLine::Action::Wrong);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
