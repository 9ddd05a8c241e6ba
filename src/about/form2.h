#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace about {

// The version window: title and version, the program icon, the makers' lines and an OK button.
class Form2 : public QDialog
{
    Q_OBJECT

public:
    static const QString Caption;

    explicit Form2(QWidget *owner = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void Command1_Click();

    QPushButton *Command1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label1 = nullptr;
};

// Opens a new version window over the owner, modal to the whole program, and returns at once;
// the window deletes itself once closed.
Form2 *showVersionWindow(QWidget *owner);

} // namespace about
