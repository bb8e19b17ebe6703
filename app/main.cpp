#include "ui/Unit1.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TForm1 form(ConnectionSettings{});
    form.show();
    return app.exec();
}
