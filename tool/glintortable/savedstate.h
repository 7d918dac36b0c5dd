// Checks of the window states a session file brings back, made before Qt
// reads them.  Qt reserves room for every list a state declares before it
// reads a single entry, and takes a window's size as written, so a forged
// count or size of a few bytes would cost gigabytes.  Each check holds for
// a state within bounds and for bytes that are not a state of its kind at
// all (Qt refuses those itself).
#pragma once

#include <QByteArray>

namespace glintor {

// No table has more columns than this; a state that says so is forged.
inline constexpr quint32 kMostSections = 4096;
// The widest a remembered column comes back.
inline constexpr int kWidestColumn = 4000;

// A window's geometry (QWidget::saveGeometry) no larger than all the
// screens together.
bool GeometryFits(const QByteArray &state);
// A splitter's state (QSplitter::saveState) with at most kMostSections
// panes, all present in the bytes.
bool SplitterStateFits(const QByteArray &state);
// A header's state (QHeaderView::saveState) whose lists hold at most
// kMostSections entries, all present in the bytes.
bool HeaderStateFits(const QByteArray &state);

} // namespace glintor
