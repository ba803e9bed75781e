// Lumistep: an illumination sequencer for a four-outlet network power switch.
#include "window/Form1.h"
#include "window/Startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    SetUpApplication();

    TForm1 form;
    form.show();
    return app.exec();
}
