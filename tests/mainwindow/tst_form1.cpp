#include "formfixture.h"
#include "picture/sizes.h"
#include "widgets/imageview.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

class TestForm1 : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir(settingsFile()).removeRecursively();
        removeSettings();
    }

    void controlsStandWhereDesigned_data();
    void controlsStandWhereDesigned();
    void windowIsFixedWithCaptionIconAndFonts();
    void menus();
    void tabOrder();
    void startUpBuildsTheSolvedBoard();
    void pictureSizeIsKnownBeforeTheWindow();
    void startUpWithoutDefaultPictureFails();
    void anyButtonPressMovesAPiece_data();
    void anyButtonPressMovesAPiece();
    void releaseAndDoubleClickDoNothing();
    void shuffleTriggers_data();
    void shuffleTriggers();
    void exitWritesPositionAndEnds_data();
    void exitWritesPositionAndEnds();
    void exitReportsAnUnwritableStore();
    void storedPosition_data();
    void storedPosition();
    void nextStartUsesKeptPosition();
};

void TestForm1::controlsStandWhereDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    const int tops[] = {0, 67, 134};
    for (int k = 0; k < 8; ++k)
        QTest::addRow("Pic%d", k) << QStringLiteral("Pic%1").arg(k) << QRect(80 * (k % 3), tops[k / 3], 80, 67);
    QTest::newRow("EndImage") << "EndImage" << QRect(248, 23, 161, 129);
    QTest::newRow("OnStart") << "OnStart" << QRect(248, 161, 161, 33);
    QTest::newRow("client") << "client" << QRect(0, 0, 414, 201);
}

void TestForm1::controlsStandWhereDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    FormFixture f;
    auto *widget = f.form->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    if (name.startsWith("Pic")) {
        auto *box = static_cast<widgets::PieceBox *>(widget);
        QCOMPARE(box->contentsRect().size(), QSize(76, 63)); // inside a 2-pixel border
    }
}

void TestForm1::windowIsFixedWithCaptionIconAndFonts()
{
    FormFixture f;
    Form1 &w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), "ルミナータ");
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QCOMPARE(w.centralWidget()->geometry().size(), QSize(414, 201));
    QCOMPARE(w.centralWidget()->y(), w.menuBar()->height());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!w.windowIcon().isNull());

    auto *label = w.findChild<QLabel *>("Label1");
    QCOMPARE(label->text(), "完成図");
    QCOMPARE(label->pos(), QPoint(253, 0));
    QCOMPARE(label->font().families().value(0), "ＭＳ Ｐゴシック");
    QVERIFY(label->font().families().contains("IPAPGothic"));
    QCOMPARE(label->font().pointSizeF(), 14.25);
    QCOMPARE(label->font().weight(), QFont::Normal);
    QCOMPARE(label->size(), label->sizeHint()); // fitted to its text

    auto *start = w.findChild<QPushButton *>("OnStart");
    QCOMPARE(start->text(), "開   始");
    QVERIFY(start->isDefault());
}

void TestForm1::menus()
{
    FormFixture f;
    const QList<QAction *> bar = f.form->menuBar()->actions();
    QCOMPARE(bar.size(), 2);
    QCOMPARE(bar[0]->text(), "ファイル(&F)");
    QCOMPARE(bar[1]->text(), "ﾍﾙﾌﾟ(&H)");
    using Item = std::tuple<QString, QString, QKeySequence>;
    const QList<Item> file = {{"m_LodePic", "画像読込み", QKeySequence("Ctrl+L")},
                              {"m_Start", "開始", QKeySequence("Ctrl+S")},
                              {"bar", "", QKeySequence()},
                              {"m_End", "終了", QKeySequence("F4")}};
    const QList<Item> help = {{"m_HelpShow", "ﾍﾙﾌﾟ", QKeySequence("F1")},
                              {"m_Ver", "ﾊﾞｰｼﾞｮﾝ情報", QKeySequence("Ctrl+V")}};
    for (const auto &[menu, items] : {std::pair{bar[0]->menu(), file}, std::pair{bar[1]->menu(), help}}) {
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), items.size());
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(actions[i]->objectName(), std::get<0>(items[i]));
            QCOMPARE(actions[i]->text(), std::get<1>(items[i]));
            QCOMPARE(actions[i]->shortcut(), std::get<2>(items[i]));
        }
    }
    QVERIFY(file.size() == 4 && f.form->findChild<QAction *>("bar")->isSeparator());
}

void TestForm1::tabOrder()
{
    FormFixture f;
    QWidget *widget = f.form->findChild<QWidget *>("Pic0");
    QStringList order;
    for (int i = 0; i < 9; ++i) {
        order << widget->objectName();
        widget = widget->nextInFocusChain();
        while (widget->focusPolicy() == Qt::NoFocus || !widget->isEnabled())
            widget = widget->nextInFocusChain();
    }
    QCOMPARE(order, QStringList({"Pic0", "Pic7", "Pic1", "Pic5", "Pic6", "Pic4", "Pic2", "Pic3", "OnStart"}));
}

void TestForm1::startUpBuildsTheSolvedBoard()
{
    FormFixture f;
    QVERIFY(f.form->model().isSolved());
    QCOMPARE(f.form->scaleMode(), platform::ScaleMode::Pixels);
    const auto &board = f.form->puzzle();
    const int tops[] = {0, 1005, 2010};
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(board.HomeLeft[k], 1200.0f * float(k % 3));
        QCOMPARE(board.HomeTop[k], tops[k / 3]);
        QCOMPARE(f.form->piece(k)->scaleMode(), platform::ScaleMode::Pixels);
        // Box k shows cell k of the picture.
        const QImage shown = f.form->piece(k)->picture().toImage();
        QCOMPARE(shown.deviceIndependentSize(), QSizeF(76, 63));
        QCOMPARE(shown, f.form->clipper().graphicCell(k).convertToFormat(shown.format()));
    }
    QVERIFY(!f.form->findChild<widgets::ImageView *>("EndImage")->picture().isNull());
}

void TestForm1::pictureSizeIsKnownBeforeTheWindow()
{
    // What a picture must fill, read off the built window: the preview's inside, and three
    // pieces' insides each way.
    FormFixture f;
    const QSize preview = f.form->findChild<QWidget *>("EndImage")->contentsRect().size();
    const QSize piece = f.form->piece(0)->contentsRect().size();
    const QSizeF fills(std::max(preview.width(), 3 * piece.width()), std::max(preview.height(), 3 * piece.height()));
    for (double ratio : {1.0, 1.25, 2.0})
        QCOMPARE(Form1::pictureSizeFor(ratio), picture::toDevicePixels(fills, ratio));
}

void TestForm1::startUpWithoutDefaultPictureFails()
{
    QTemporaryDir empty;
    writeSettings("[Setting]\nTop=1500\nLeft=3000\n");
    FormFixture f(empty.path(), false);
    try {
        f.form->StartUp();
        QFAIL("start-up went on without its picture");
    } catch (const StartUpError &error) {
        QVERIFY(QString::fromStdString(error.what()).contains("Test.bmp"));
    }
    QVERIFY(f.endCodes.isEmpty());
    // The kept position is restored first, the picture read after it.
    QCOMPARE(f.form->pos(), QPoint(200, 100));
    QSettings settings(settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value("Setting/Top").toString(), "1500");
}

void TestForm1::anyButtonPressMovesAPiece_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestForm1::anyButtonPressMovesAPiece()
{
    QFETCH(Qt::MouseButton, button);
    FormFixture f;
    QTest::mousePress(f.form->piece(5), button, {}, QPoint(3, 60));
    QCOMPARE(f.boxAt(5), QPoint(160, 134));
    QCOMPARE(f.form->model().HoleRow, 1);
    QTest::mousePress(f.form->piece(0), button, Qt::ShiftModifier); // not beside the hole
    QCOMPARE(f.boxAt(0), QPoint(0, 0));
    QTest::mousePress(f.form->piece(5), button);
    QVERIFY(f.form->model().isSolved());
    QCOMPARE(f.boxAt(5), QPoint(160, 67));
}

void TestForm1::releaseAndDoubleClickDoNothing()
{
    FormFixture f;
    QTest::mouseRelease(f.form->piece(7), Qt::LeftButton);
    QTest::mouseClick(f.form->piece(0), Qt::LeftButton);
    QVERIFY(f.form->model().isSolved());
    // Each press of a double click moves the piece; the double click itself adds no move.
    QTest::mouseDClick(f.form->piece(7), Qt::LeftButton);
    QVERIFY(f.form->model().isSolved());
    QCOMPARE(f.boxAt(7), QPoint(80, 134));
    QTest::mousePress(f.form->piece(7), Qt::LeftButton);
    QTest::mouseEvent(QTest::MouseDClick, f.form->piece(7), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(f.form->model().PieceCol[7], 2);
}

void TestForm1::shuffleTriggers_data()
{
    QTest::addColumn<QString>("trigger");
    for (const char *t : {"button click", "Enter on the button", "Enter on a piece box",
                          "keypad Enter", "Ctrl+S", "menu 開始"})
        QTest::newRow(t) << QString::fromUtf8(t);
}

void TestForm1::shuffleTriggers()
{
    QFETCH(QString, trigger);
    FormFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    f.random.draws = {0.625f}; // piece 5 every time: 501 moves leave it below the old hole
    auto *start = f.form->findChild<QPushButton *>("OnStart");
    if (trigger == "button click") {
        QTest::mouseClick(start, Qt::LeftButton);
    } else if (trigger == "Enter on the button") {
        start->setFocus();
        QTest::keyClick(start, Qt::Key_Return);
    } else if (trigger == "Enter on a piece box") {
        f.form->piece(4)->setFocus();
        QTest::keyClick(f.form->piece(4), Qt::Key_Return);
    } else if (trigger == "keypad Enter") {
        f.form->piece(0)->setFocus();
        QTest::keyClick(f.form->piece(0), Qt::Key_Enter, Qt::KeypadModifier);
    } else if (trigger == "Ctrl+S") {
        QTest::keyClick(f.form.get(), Qt::Key_S, Qt::ControlModifier);
    } else {
        f.form->findChild<QAction *>("m_Start")->trigger();
    }
    QCOMPARE(f.random.reseeds, 1);
    QCOMPARE(f.random.drawn, 501);
    QCOMPARE(f.form->model().PieceRow[5], 2);
    QCOMPARE(f.boxAt(5), QPoint(160, 134));
}

void TestForm1::exitWritesPositionAndEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("menu 終了") << "menu";
    QTest::newRow("F4") << "F4";
    QTest::newRow("close request") << "close";
}

void TestForm1::exitWritesPositionAndEnds()
{
    QFETCH(QString, how);
    FormFixture f;
    f.form->move(300, 200);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    if (how == "menu")
        f.form->findChild<QAction *>("m_End")->trigger();
    else if (how == "F4")
        QTest::keyClick(f.form.get(), Qt::Key_F4);
    else
        f.form->close();
    QCOMPARE(f.endCodes, QList<int>{0});
    QSettings settings(settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value("Setting/Top").toString(), "3000");
    QCOMPARE(settings.value("Setting/Left").toString(), "4500");
    // Whole values are written without a decimal point, in one [Setting] group.
    QFile file(settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("[Setting]") && text.contains("Top=3000") && text.contains("Left=4500"));
}

void TestForm1::exitReportsAnUnwritableStore()
{
    // A file where the settings folder should be: nothing can be written beneath it.
    const QString folder = QFileInfo(settingsFile()).path();
    QDir(folder).removeRecursively();
    QDir().mkpath(QFileInfo(folder).path());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FormFixture f;
    f.form->ExitCommand();
    QFile::remove(folder);
    QCOMPARE(f.endCodes, QList<int>{1});
}

void TestForm1::storedPosition_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QPoint>("expected");
    const QPoint fallback(67, 67); // 1000 twips
    QTest::newRow("nothing stored") << QByteArray() << fallback;
    QTest::newRow("whole values") << QByteArray("Top=1500\nLeft=3000") << QPoint(200, 100);
    QTest::newRow("blanks around") << QByteArray("Top=\" 1500 \"\nLeft=\" 3000 \"") << QPoint(200, 100);
    QTest::newRow("fraction") << QByteArray("Top=1200.5\nLeft=1200.5") << QPoint(80, 80);
    QTest::newRow("missing Left") << QByteArray("Top=1500") << QPoint(67, 100);
    QTest::newRow("empty") << QByteArray("Top=\nLeft=") << fallback;
    QTest::newRow("not a number") << QByteArray("Top=abc\nLeft=3000") << QPoint(200, 67);
    QTest::newRow("beyond float") << QByteArray("Top=1e39\nLeft=1e39") << fallback;
    QTest::newRow("nan") << QByteArray("Top=nan\nLeft=nan") << fallback;
    QTest::newRow("inf") << QByteArray("Top=inf\nLeft=-inf") << fallback;
    QTest::newRow("far beyond a coordinate") << QByteArray("Top=-1e9\nLeft=1e9") << fallback;
    QTest::newRow("past 32 bits") << QByteArray("Top=99999999999\nLeft=4294967296") << fallback;
    QTest::newRow("off every screen") << QByteArray("Top=-30000\nLeft=-60000") << fallback;
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[\x01Setting\nTop=\x80\x81\n\x00", 21) << fallback;
    QTest::newRow("settings file is a folder") << QByteArray("folder") << fallback;
    QTest::newRow("partly visible") << QByteArray("Top=150\nLeft=-3000") << QPoint(-200, 10);
}

void TestForm1::storedPosition()
{
    QFETCH(QByteArray, stored);
    QFETCH(QPoint, expected);
    if (stored == "folder")
        QDir().mkpath(settingsFile()); // cannot be read as a file: as good as unreadable
    else if (stored.startsWith('\0'))
        writeSettings(stored);
    else if (!stored.isEmpty())
        writeSettings("[Setting]\n" + stored + "\n");
    FormFixture f;
    QCOMPARE(f.form->pos(), expected);
}

void TestForm1::nextStartUsesKeptPosition()
{
    {
        FormFixture first;
        first.form->move(321, 123);
        first.form->ExitCommand();
    }
    FormFixture second;
    QCOMPARE(second.form->pos(), QPoint(321, 123));
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
