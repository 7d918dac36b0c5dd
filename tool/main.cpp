// Glintor: inspects a messaging and replication router through morva.
#include "glintormain/glintorform.h"
#include "glintormain/loginsecret.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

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
        // The password never comes on the command line, where any process
        // list shows it: from a file, or else from MORVA_PASSWORD.
        const QCommandLineOption passwordFile(
            QStringLiteral("password-file"),
            QStringLiteral("Read the router login's password from the first line of <file> (else from "
                           "MORVA_PASSWORD)."),
            QStringLiteral("file"));
        parser.addOption(passwordFile);
        parser.process(cli);
        std::string error;
        if (!glintor::LoadLoginPassword(parser.value(passwordFile).toLocal8Bit().toStdString(), error)) {
            std::fprintf(stderr, "glintor: --password-file: %s\n", error.c_str());
            return 2;
        }
    }
    QApplication app(argc, argv);
    describeProgram();
    glintor::TGlintorForm form;
    form.show();
    return QApplication::exec();
}
