// The yardstick of the client executable's start: the smallest Qt widget program, one label
// in a window, running until it is ended.

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QLabel label("Hello");
    label.show();
    return application.exec();
}
