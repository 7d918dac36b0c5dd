// Putting plain text on the system clipboard.
#pragma once

#include <QString>

namespace glintor {

void SetClipboardText(const QString &text);

} // namespace glintor
