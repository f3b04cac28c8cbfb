// A window of Qt alone on the display, as a customer's program shows one: a focused line edit
// (Qt gives it the I-beam pointer of the desktop's cursor theme) of 300 x 40 pixels at 50, 50,
// titled as the first argument. Runs until it is ended; exit 2 for wrong arguments.
#include <QApplication>
#include <QLineEdit>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    QApplication application(argc, argv);
    QLineEdit edit;
    edit.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    edit.setText(QStringLiteral("a line to point at"));
    edit.setGeometry(50, 50, 300, 40);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    return application.exec();
}
