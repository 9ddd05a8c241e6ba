// The same window as the puzzle's, done the plain way: a main window with the same menus,
// eight labels showing cells cut from the same picture, the preview, the caption and a button.
// Start-up benchmarks measure the puzzle against it.
#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("baseline"));
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    file->addAction(QStringLiteral("画像読込み"))->setShortcut(QKeySequence("Ctrl+L"));
    file->addAction(QStringLiteral("開始"))->setShortcut(QKeySequence("Ctrl+S"));
    file->addSeparator();
    file->addAction(QStringLiteral("終了"))->setShortcut(QKeySequence("F4"));
    QMenu *help = window.menuBar()->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    help->addAction(QStringLiteral("ﾍﾙﾌﾟ"))->setShortcut(QKeySequence("F1"));
    help->addAction(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"))->setShortcut(QKeySequence("Ctrl+V"));

    auto *client = new QWidget;
    client->setFixedSize(414, 201);
    window.setCentralWidget(client);
    const QImage picture = QImageReader(QStringLiteral(LUMINATA_DEFAULT_PICTURE)).read();
    const int w = picture.width() / 3, h = picture.height() / 3;
    for (int k = 0; k < 8; ++k) {
        auto *piece = new QLabel(client);
        piece->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
        piece->setGeometry(80 * (k % 3), 67 * (k / 3), 80, 67);
        piece->setPixmap(QPixmap::fromImage(picture.copy((k % 3) * w, (k / 3) * h, w, h).scaled(76, 63)));
    }
    auto *caption = new QLabel(QStringLiteral("完成図"), client);
    caption->move(253, 0);
    auto *preview = new QLabel(client);
    preview->setGeometry(248, 23, 161, 129);
    preview->setScaledContents(true);
    preview->setPixmap(QPixmap::fromImage(picture));
    auto *start = new QPushButton(QStringLiteral("開   始"), client);
    start->setGeometry(248, 161, 161, 33);
    window.show();
    return app.exec();
}
