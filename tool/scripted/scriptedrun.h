// Glintor run by a program instead of a person: the programs that take the
// documents' screenshots and that load it in the load test drive it with
// these.
#pragma once

#include <QtGlobal>

#include <functional>
#include <string>
#include <vector>

#include "glintorconndialog/editparams.h"

namespace glintor {

// A prompt that answers the parameter dialogs with `params`, one after the
// other; after the last it answers as a cancelled dialog.
ParamsPrompt ScriptedPrompt(std::vector<std::string> params);

// Runs the event loop until `done` holds or `ms` pass; true when it held.
bool RunEventsUntil(const std::function<bool()> &done, qint64 ms);

} // namespace glintor
