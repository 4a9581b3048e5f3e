// The program's version, written by the build: the project's version, and the commit the
// sources were at when they are a git checkout.
#include "platform/platform.h"
#include "version_text.h"

std::string programVersion() { return versionText; }
