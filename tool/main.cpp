// Glintor: inspects a messaging and replication router through morva.
#include "glintormain/glintorform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glintor"));
    glintor::TGlintorForm form;
    form.show();
    return QApplication::exec();
}
