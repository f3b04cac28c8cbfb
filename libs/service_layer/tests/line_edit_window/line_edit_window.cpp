// A window of Qt alone on the display, as a customer's program shows one: a focused line edit
// (Qt gives it the I-beam pointer of the desktop's cursor theme) of 300 x 40 pixels at 50, 50,
// titled as the first argument. With a second argument the edit starts empty and writes its
// text, in UTF-8, to that file at every change, whole or not at all, so that a test reads what
// the keys typed there made. Runs until it is ended; exit 2 for wrong arguments.
#include <QApplication>
#include <QLineEdit>
#include <QSaveFile>

namespace {

void writeWhole(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0)
        file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    QApplication application(argc, argv);
    QLineEdit edit;
    edit.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    if (argc == 3) {
        const QString textFile = QString::fromLocal8Bit(argv[2]);
        QObject::connect(&edit, &QLineEdit::textChanged, [textFile](const QString& text) { writeWhole(textFile, text); });
    } else {
        edit.setText(QStringLiteral("a line to point at"));
    }
    edit.setGeometry(50, 50, 300, 40);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    return application.exec();
}
