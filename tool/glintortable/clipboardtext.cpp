/*
 * Writes to the global clipboard only, leaving X11's mouse selection alone.
 */
#include "clipboardtext.h"

#include <QClipboard>
#include <QGuiApplication>

namespace glintor {

void SetClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

} // namespace glintor
