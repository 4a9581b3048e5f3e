// The program's version, set by the build: the project's version, and the commit the
// build was configured from when it was configured in a git checkout.
#include "platform/platform.h"

std::string programVersion() { return MODE13_VERSION; }
