// morva: the library's operations from the command line.
#include <iostream>

#include "commands.h"
#include "failure.h"

namespace {

// Builds the command line, runs the chosen subcommand and turns its outcome into the process exit
// code. Global options are bound to one CommonOptions, which the subcommands get by reference;
// their callbacks run inside app.parse, so whatever they throw arrives at the handlers around that
// call. This text is the footer of the main help and of each subcommand's help, and has to agree
// with the ExitCode enum.
constexpr const char *kExitCodes = "Exit codes:\n"
                                   "  0  done as asked\n"
                                   "  1  the library or the router reported an error, or no service answers\n"
                                   "  2  options, arguments or values that cannot be used\n"
                                   "  3  no answer in time: a reply, the connection, a stream's scheme\n"
                                   "  4  a configuration key, message, field, scheme, stream or table that is not there\n"
                                   "  5  the output could not be written (a full disk, a closed pipe)\n"
                                   "\n"
                                   "Environment: MORVA_URL is the router URL when none is given; MORVA_PASSWORD\n"
                                   "is the router login's password unless --password-file names one.\n";

} // namespace

int main(int argc, char **argv)
{
    using namespace morva::cli;
    CLI::App app("morva: read streams, post messages and show schemes, router status and configuration "
                 "through the morva library.",
                 "morva");
    app.footer(kExitCodes);
    app.set_version_flag("--version", std::string("morva ") + MORVA_VERSION_STRING);
    app.require_subcommand(1);
    // Lets global options stand after the subcommand. It is set before the subcommands are added
    // because CLI11 hands the setting down when a subcommand is created, which also covers nested
    // ones such as config get.
    app.fallthrough();

    CommonOptions common;
    app.add_option("--log", common.log,
                   "the library's log lines: std (stderr) or appended to FILE; without it, none")
        ->type_name("std|FILE");
    app.add_option("--ini", common.ini, "platform ini file (process settings and configuration)");
    app.add_option("--connect-timeout", common.connectTimeoutMs, "how long the connection may take, in ms")
        ->capture_default_str();
    app.add_option("--user", common.user, "the router login's user name (the password: MORVA_PASSWORD or "
                                          "--password-file)");
    app.add_option("--password-file", common.passwordFile,
                   "read the router login's password from the first line of FILE");

    addStreamCommand(app, common);
    addBookCommand(app, common);
    addPostCommand(app, common);
    addSchemeCommand(app, common);
    addStatusCommand(app, common);
    addConfigCommand(app, common);
    // The empty filter selects all the subcommands added; the call without an argument would give
    // those seen by a parse, and none has run yet.
    for (CLI::App *command : app.get_subcommands({}))
        command->fallthrough()->footer(std::string("--log, --ini, --connect-timeout, --user and --password-file may follow the "
                                                   "subcommand.\n\n") +
                                       kExitCodes);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        int code = app.exit(error);
        // --help and --version also arrive as ParseError, with code 0. CLI11's own error numbers
        // are folded into the documented 2.
        return code == 0 ? kExitOk : kExitUsage;
    } catch (const Failure &failure) {
        tellOperator(failure.what());
        // Failure is caught ahead of std::exception, its base, or its exit code would be lost.
        return failure.code();
    } catch (const std::exception &error) {
        tellOperator(error.what());
        return kExitFailed;
    }
    return kExitOk;
}
