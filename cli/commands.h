// The subcommands of morva.  Each adds itself to the application; its
// callback throws Failure when it cannot do its work.
#pragma once

#include <CLI/CLI.hpp>

#include "session.h"

namespace morva::cli {

void addStreamCommand(CLI::App &app, const CommonOptions &common);
void addBookCommand(CLI::App &app, const CommonOptions &common);
void addPostCommand(CLI::App &app, const CommonOptions &common);
void addSchemeCommand(CLI::App &app, const CommonOptions &common);
void addStatusCommand(CLI::App &app, const CommonOptions &common);
void addConfigCommand(CLI::App &app, const CommonOptions &common);

} // namespace morva::cli
