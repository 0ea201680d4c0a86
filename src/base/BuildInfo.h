#pragma once

namespace stavix {

/** Date of the build as "Mmm dd yyyy"; SOURCE_DATE_EPOCH makes it reproducible. */
const char* buildDate();
/** Time of the build as "hh:mm:ss". */
const char* buildTime();

}  // namespace stavix
