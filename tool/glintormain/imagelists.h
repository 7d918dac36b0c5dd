// The three image lists, drawn at start-up: the object tree's images (also
// used by its menu) and the tool bar's large command images, whose disabled
// look is a grey copy.  Only the indexes are fixed; the pictures are ours.
#pragma once

#include "objectstatus.h"

#include <QIcon>

namespace glintor {

// TreeImages indexes that code refers to.
enum TreeImage {
    tiStream = 1,
    tiStreamTable = 2,
    tiMsgId = 3,
    tiRequestTable = 6,
    tiReplyTable = 7,
    tiField = 9,
    tiHints = 10,
    tiService = 13,
    tiSend = 15,
    tiServiceTable = 20,
    tiIndexes = 21,
    tiAscending = 22,
    tiDescending = 23,
    tiCount = 24
};

// BigCmd indexes.
enum BigCmdImage {
    bcConnect = 0,
    bcDisconnect = 1,
    bcAddService = 2,
    bcSend = 3,
    bcOpenTable = 4,
    bcAddStream = 5,
    bcDelete = 6,
    bcCount = 7
};

QIcon TreeImages(int index);
// A tree image with a dot in its corner for the object's state: grey while
// connecting, amber during the snapshot, green online, dark when closed,
// red in error.
QIcon StateImage(int index, TObjectPhase phase);
// The command image with its grey copy for the disabled state.
QIcon BigCmd(int index);

} // namespace glintor
