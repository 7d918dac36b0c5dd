// Glintor: inspects a messaging and replication router through morva.
#include "glintormain/glintorform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

void describeProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("Glintor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(GLINTOR_VERSION));
}

} // namespace

int main(int argc, char *argv[])
{
    // The command line is read before any window exists, so --help and
    // --version print and exit also where no display is available.
    {
        QCoreApplication cli(argc, argv);
        describeProgram();
        QCommandLineParser parser;
        parser.setApplicationDescription(
            QStringLiteral("Inspects a messaging and replication router: live tables of its replicated streams, "
                           "messages sent to its services, and a log of every event."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.process(cli);
    }
    QApplication app(argc, argv);
    describeProgram();
    glintor::TGlintorForm form;
    form.show();
    return QApplication::exec();
}
