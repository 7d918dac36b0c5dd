// Start-up state of the platform's two parts, for the functions that need
// them started (connections, datastreams).
#pragma once

namespace w6 {

// True between a W6MQStartup and its matching W6MQCleanup.  Thread-safe.
bool mqStarted();
// True between a W6ReplStartup and its matching W6ReplCleanup.  Thread-safe.
bool replStarted();

} // namespace w6
