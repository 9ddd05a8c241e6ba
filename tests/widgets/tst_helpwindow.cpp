/*
 * Tests the help window through HelpWindowViewer: each test calls show with a document path, then
 * inspects the window it exposes and that window's browser source, text, scroll position, title
 * and font. One test reads the document file directly to check that its anchors match its links,
 * which the navigation test relies on. Tests that send key events first wait for the window to be
 * exposed.
 */
#include "platform/fonts.h"
#include "widgets/helpwindow.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

using widgets::HelpWindow;
using widgets::HelpWindowViewer;

namespace {

// The path is joined at compile time from the build directory macro, so the document must exist in
// the build tree.
const QString Document = QStringLiteral(LUMINATA_BUILD_DIR "/kelmo.hlp");

// Counts visible help windows among all top-level widgets, so a repeated show can be shown not to
// open a second window.
int visibleHelpWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    // qobject_cast yields null for other widget types, so only HelpWindow instances are counted.
    return int(std::count_if(windows.begin(), windows.end(),
                             [](QWidget *w) { return qobject_cast<HelpWindow *>(w) && w->isVisible(); }));
}

} // namespace

class TestHelpWindow : public QObject
{
    Q_OBJECT

private slots:
    void opensAtTheContents();
    void everyLinkHasItsSection();
    void linksGoToTheirSectionAndBackReturns();
    void aSecondRequestReusesTheWindowAtTheContents();
    void escapeCloses();
    void aMissingDocumentGivesANotice();
};

void TestHelpWindow::opensAtTheContents()
{
    HelpWindowViewer viewer;
    viewer.show(Document);
    HelpWindow *window = viewer.window();
    QVERIFY(window && window->isVisible());
    QVERIFY(!window->isModal());
    QCOMPARE(window->windowTitle(), QStringLiteral("ルミナータ ヘルプ"));
    QTextBrowser *browser = window->browser();
    QCOMPARE(browser->source(), QUrl::fromLocalFile(Document));
    QVERIFY(browser->toPlainText().simplified().startsWith(QStringLiteral("ルミナータ ヘルプ 目次 遊び方")));
    QCOMPARE(browser->verticalScrollBar()->value(), 0);
    // Only the first family is checked, and it must be one of the platform's Japanese Gothic
    // families.
    QVERIFY(platform::japaneseGothicFamilies().contains(browser->font().families().value(0)));
}

void TestHelpWindow::everyLinkHasItsSection()
{
    QFile file(Document);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QStringList targets;
    // The pattern captures only lowercase-letter fragments, so a target with digits or hyphens
    // would be skipped, not checked.
    for (const auto &match : QRegularExpression(R"re(href="#([a-z]+)")re").globalMatch(html))
        targets << match.captured(1);
    // The first five links are the contents entries in document order, and the navigation test
    // depends on "version" being the fifth.
    QCOMPARE(targets.mid(0, 5), QStringList({"play", "keys", "picture", "position", "version"}));
    for (const QString &target : targets)
        QVERIFY2(html.contains(QStringLiteral("<a name=\"%1\">").arg(target)), qPrintable(target));
}

void TestHelpWindow::linksGoToTheirSectionAndBackReturns()
{
    HelpWindowViewer viewer;
    viewer.show(Document);
    HelpWindow *window = viewer.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTextBrowser *browser = window->browser();
    auto *back = window->findChild<QToolButton *>("back");
    QVERIFY(!back->isEnabled());

    // Follow the contents' link to the last section, as a click on it does.
    browser->setFocus();
    // Five Tabs step through the contents links to the fifth, "version", as fixed by the order
    // checked in everyLinkHasItsSection.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);
    QCOMPARE(browser->source().fragment(), QStringLiteral("version"));
    // A nonzero scroll value shows that the view moved to the section, not just that the URL
    // changed.
    QVERIFY(browser->verticalScrollBar()->value() > 0);
    QVERIFY(back->isEnabled());

    back->click();
    QCOMPARE(browser->source(), QUrl::fromLocalFile(Document));
    QCOMPARE(browser->verticalScrollBar()->value(), 0);
}

void TestHelpWindow::aSecondRequestReusesTheWindowAtTheContents()
{
    HelpWindowViewer viewer;
    viewer.show(Document);
    HelpWindow *first = viewer.window();
    // resolved keeps the file path and adds the fragment, giving the document with #picture.
    first->browser()->setSource(QUrl::fromLocalFile(Document).resolved(QUrl("#picture")));
    QVERIFY(first->browser()->verticalScrollBar()->value() > 0);
    viewer.show(Document);
    QCOMPARE(viewer.window(), first);
    QCOMPARE(visibleHelpWindows(), 1);
    QVERIFY(first->browser()->source().fragment().isEmpty());
    QCOMPARE(first->browser()->verticalScrollBar()->value(), 0);

    first->close(); // closed with its close box, it comes back on the next request
    viewer.show(Document);
    QCOMPARE(viewer.window(), first);
    QVERIFY(first->isVisible());
}

void TestHelpWindow::escapeCloses()
{
    HelpWindowViewer viewer;
    viewer.show(Document);
    QVERIFY(QTest::qWaitForWindowExposed(viewer.window()));
    QTest::keyClick(viewer.window()->browser(), Qt::Key_Escape);
    QVERIFY(!viewer.window()->isVisible());
}

void TestHelpWindow::aMissingDocumentGivesANotice()
{
    HelpWindowViewer viewer;
    // The doubled slash stays in the expected notice text, so the notice must show the path
    // exactly as it was given.
    viewer.show(QStringLiteral("/nowhere/luminata//kelmo.hlp"));
    QVERIFY(viewer.window()->isVisible());
    const QString text = viewer.window()->browser()->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("/nowhere/luminata//kelmo.hlp")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("ヘルプを表示できません")));
    QCOMPARE(viewer.window()->windowTitle(), HelpWindow::FallbackTitle);
    // And the real document shows in the same window once it is there.
    viewer.show(Document);
    QCOMPARE(viewer.window()->windowTitle(), QStringLiteral("ルミナータ ヘルプ"));
}

// QTEST_MAIN supplies main and the application object, and the moc include is needed because the
// Q_OBJECT class is defined in this file.
QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
