/*
 * Both texts are fixed when this source is compiled, so a build that skips it keeps the old ones.
 */
#include "base/BuildInfo.h"

namespace stavix {

const char* buildDate() { return __DATE__; }
const char* buildTime() { return __TIME__; }

}  // namespace stavix
