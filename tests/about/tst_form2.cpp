/*
 * Tests the about window: each label's place, text, colour and font, the window's type, size, icon
 * and controls, the program icon against a text pixel map, every way of closing it once the main
 * form has opened it modally, that the main form takes no input while it is open, and that F1
 * hands the help file's path to the viewer. FormFixture supplies the main form, openModal() finds
 * the about window once it is showing, and RecordingViewer stands in for the help viewer.
 */
#include "about/form2.h"
#include "about/helpcommand.h"
#include "formfixture.h"
#include "programicon.h"
#include "modalwindows.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Records each file it is asked to show, in order, so a test can check both the path and how many
// times help was asked for.
class RecordingViewer : public widgets::HelpViewer
{
public:
    QStringList shown;
    void show(const QString &file) override { shown << file; }
};

} // namespace

class TestForm2 : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void windowProperties();
    void iconMatchesItsPixelMap();
    void closing_data();
    void closing();
    void mainWindowTakesNoInputMeanwhile();
    void helpHandsTheFileToTheViewer_data();
    void helpHandsTheFileToTheViewer();
};

void TestForm2::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("bold");
    QTest::newRow("Label1") << "Label1" << QPoint(64, 16) << "ルミナータ Ver 1.00" << QColor(255, 0, 255) << 15.75 << true;
    // Label2 expects an empty text, and since layout() checks the text with startsWith(), any text
    // passes for it; only its place, colour and font are pinned.
    QTest::newRow("Label2") << "Label2" << QPoint(192, 48) << "" << QColor(255, 0, 0) << 11.25 << false;
    QTest::newRow("Label3") << "Label3" << QPoint(13, 117) << "U  R  L    " << QColor(0, 0, 255) << 11.25 << false;
    QTest::newRow("Label4") << "Label4" << QPoint(13, 93) << "E-MALE   " << QColor(0, 0, 255) << 11.25 << false;
    QTest::newRow("Label5") << "Label5" << QPoint(193, 73) << "開発言語   C++/Qt " << QColor(0, 255, 255) << 9.0 << false;
}

void TestForm2::layout()
{
    QFETCH(QString, name);
    QFETCH(QPoint, topLeft);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QFETCH(qreal, points);
    QFETCH(bool, bold);
    about::Form2 window;
    auto *label = window.findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->pos(), topLeft);
    // A prefix match, so text after the expected start is allowed.
    QVERIFY(label->text().startsWith(text));
    QCOMPARE(label->size(), label->sizeHint()); // fitted to its one line
    // The right edge must stay inside the 361-pixel width that windowProperties() checks.
    QVERIFY(label->geometry().right() < 361);
    QCOMPARE(label->palette().color(QPalette::WindowText), colour);
    QCOMPARE(label->font().pointSizeF(), points);
    QCOMPARE(label->font().bold(), bold);
    QVERIFY(label->autoFillBackground());
    // Label5 is left out of the family check, so its font family may differ.
    if (name != "Label5")
        QCOMPARE(label->font().families().value(0), "ＭＳ Ｐゴシック");
}

void TestForm2::windowProperties()
{
    about::Form2 window;
    QCOMPARE(window.windowTitle(), "ﾊﾞｰｼﾞｮﾝ情報");
    QCOMPARE(window.size(), QSize(361, 182));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    // Masking with WindowType_Mask keeps only the window type, so hint flags set beside Qt::Tool
    // do not affect the comparison.
    QCOMPARE(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(!(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // No icon, not even the one of the main window that owns it.
    QWidget owner;
    owner.setWindowIcon(programIcon());
    about::Form2 owned(&owner);
    QVERIFY(owned.windowIcon().isNull());
    // winId() creates the native window; until then windowHandle() would be null and the icon on
    // the QWindow could not be checked.
    owned.winId();
    QVERIFY(owned.windowHandle()->icon().isNull());

    auto *ok = window.findChild<QPushButton *>("Command1");
    QCOMPARE(ok->text(), "Ｏ   Ｋ");
    QCOMPARE(ok->geometry(), QRect(144, 152, 89, 25));
    QVERIFY(!ok->isDefault());
    auto *image = window.findChild<QLabel *>("Image1");
    QCOMPARE(image->geometry(), QRect(24, 48, 32, 32));
    // Converting both to RGB32 compares colours only, so the image format or colour table may
    // differ.
    QCOMPARE(image->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
             programIconImage().convertToFormat(QImage::Format_RGB32));

    // No two controls overlap.
    const QList<QWidget *> controls = window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // Each pair is checked once (j starts after i), and a failure names both controls.
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j)
            QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                     qPrintable(controls[i]->objectName() + " / " + controls[j]->objectName()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(QApplication::focusWidget(), ok);
    // The 2-pixel line across the window, between the labels and the button.
    const QImage shot = window.grab().toImage();
    // Row 144 must be black and row 140 must not, which pins the line's top edge below row 140.
    QCOMPARE(shot.pixelColor(200, 144), QColor(Qt::black));
    QVERIFY(shot.pixelColor(200, 140) != QColor(Qt::black));
}

void TestForm2::iconMatchesItsPixelMap()
{
    // The text file gives one row per line and one pixel per character; only the first 32
    // characters of each of the first 32 lines are read.
    QFile map(QStringLiteral(LUMINATA_SOURCE_DIR "/resources/icon.txt"));
    QVERIFY(map.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = map.readAll().split('\n');
    const QImage icon = programIconImage();
    QCOMPARE(icon.size(), QSize(32, 32));
    // colorCount() is the size of the colour table, so the icon must be an indexed image with 16
    // entries even though the map uses four colours.
    QCOMPARE(icon.colorCount(), 16);
    const QHash<char, QRgb> colours = {{'B', qRgb(0, 0, 255)}, {'.', qRgb(255, 255, 255)},
                                       {'#', qRgb(255, 0, 0)}, {'g', qRgb(128, 128, 128)}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            QCOMPARE(icon.pixel(x, y), colours.value(rows[y][x]));
    QVERIFY(!icon.hasAlphaChannel());
}

void TestForm2::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Enter") << "Enter" << true;
    QTest::newRow("space") << "space" << true;
    QTest::newRow("click on OK") << "click" << true;
    QTest::newRow("close box") << "close" << true;
    // The one row where the window must stay open: Escape does not close it.
    QTest::newRow("Escape") << "Escape" << false;
}

void TestForm2::closing()
{
    QFETCH(QString, how);
    QFETCH(bool, closes);
    FormFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    bool stillOpen = false;
    QPoint centreOffset;
    f.form->findChild<QAction *>("m_Ver")->trigger(); // returns at once, the window open
    auto *window = openModal<about::Form2>();
    QVERIFY(window);
    const QPointer<about::Form2> watched(window);
    // Measured while open and checked at the end to within one pixel, since centring an odd
    // difference in sizes rounds.
    centreOffset = window->geometry().center() - f.form->geometry().center();
    auto *ok = window->findChild<QPushButton *>("Command1");
    if (how == "Enter")
        QTest::keyClick(ok, Qt::Key_Return);
    else if (how == "space")
        QTest::keyClick(ok, Qt::Key_Space);
    else if (how == "click")
        QTest::mouseClick(ok, Qt::LeftButton);
    else if (how == "close")
        window->close();
    else {
        // Visibility is recorded after Escape, then OK is clicked so the window closes and the
        // shared checks below can run.
        QTest::keyClick(ok, Qt::Key_Escape);
        stillOpen = window->isVisible();
        ok->click();
    }
    QCOMPARE(stillOpen, !closes);
    // The QPointer becomes null only when the window is deleted; up to 5 seconds are allowed
    // because deletion may come later, through the event loop.
    QVERIFY(QTest::qWaitFor([&watched] { return watched.isNull(); }, 5000)); // destroyed once closed
    QVERIFY(qAbs(centreOffset.x()) <= 1 && qAbs(centreOffset.y()) <= 1);
    QVERIFY(!QApplication::activeModalWidget());
    // No about window is left under the main form, so the next trigger must make a new one.
    QVERIFY(f.form->findChildren<about::Form2 *>().isEmpty()); // destroyed, made anew next time
}

void TestForm2::mainWindowTakesNoInputMeanwhile()
{
    FormFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    auto *viewer = new RecordingViewer;
    f.form->setHelpViewer(std::unique_ptr<widgets::HelpViewer>(viewer));
    // Counted while the about window is open; 1 means none of the inputs opened a second one.
    int nestedWindows = 0;
    f.form->findChild<QAction *>("m_Ver")->trigger();
    auto *window = openModal<about::Form2>();
    QVERIFY(window);
    // Sent to the main form's native window, so each sequence reaches it as real input would,
    // through Qt's modal blocking.
    for (auto key : {QKeySequence(Qt::Key_F1), QKeySequence("Ctrl+V"), QKeySequence("Ctrl+S"),
                     QKeySequence("Ctrl+L"), QKeySequence(Qt::Key_F4)})
        QTest::keySequence(f.form->windowHandle(), key);
    // A click at (5, 5) inside piece 5, mapped into the main form's coordinates.
    QTest::mouseClick(f.form->windowHandle(), Qt::LeftButton, {}, f.form->piece(5)->mapTo(f.form.get(), QPoint(5, 5)));
    QTest::qWait(50); // anything the main window took would act now
    const QWidgetList windows = QApplication::topLevelWidgets();
    nestedWindows = int(std::count_if(windows.begin(), windows.end(), [](QWidget *w) {
        return qobject_cast<about::Form2 *>(w) && w->isVisible();
    }));
    // The window is closed before the comparisons, so a failing one returns with no modal window
    // left open.
    window->findChild<QPushButton *>("Command1")->click();
    QCOMPARE(nestedWindows, 1);
    // None of the blocked inputs took effect: no help shown, no end code, the board still solved
    // and no random number drawn.
    QVERIFY(viewer->shown.isEmpty());
    QVERIFY(f.endCodes.isEmpty());
    QVERIFY(f.form->model().isSolved());
    QCOMPARE(f.random.drawn, 0);
}

void TestForm2::helpHandsTheFileToTheViewer_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain folder, no help file there") << "/nowhere/luminata" << "/nowhere/luminata/kelmo.hlp";
    // The folder and file name are joined with one '/' whatever the folder ends with, so a
    // trailing separator gives a doubled one; the file need not exist.
    QTest::newRow("folder with a trailing separator") << "/nowhere/luminata/" << "/nowhere/luminata//kelmo.hlp";
}

void TestForm2::helpHandsTheFileToTheViewer()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    FormFixture f(folder, false);
    auto *viewer = new RecordingViewer;
    f.form->setHelpViewer(std::unique_ptr<widgets::HelpViewer>(viewer));
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    QTest::keyClick(f.form.get(), Qt::Key_F1);
    // A second F1 must reach the viewer again with the same path.
    QTest::keyClick(f.form.get(), Qt::Key_F1);
    QCOMPARE(viewer->shown, QStringList({expected, expected}));
}

QTEST_MAIN(TestForm2)
#include "tst_form2.moc"
