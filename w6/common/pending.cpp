// Platform functions not implemented yet.  Each one moves out of this file
// into its subsystem folder when it is written; the file goes when empty.
#include "w6repl.h"
#include "w6sys.h"

extern "C" {

} // extern "C"
