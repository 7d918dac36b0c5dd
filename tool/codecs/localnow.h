// The local time now as the date-time value the time fields hold.
#pragma once

namespace glintor {

double LocalNowDays();

} // namespace glintor
