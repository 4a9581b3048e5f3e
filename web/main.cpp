// The show's entry on the web page: the page's backend is chosen (the live page, or one
// frame on virtual time when the page's address asks for it), then mode13's own command
// line and show, as src/main.cpp runs them. A usage error or --help ends the show there,
// its line on the page's report.
#include "entry/entry.h"
#include "platform/web.h"

int main(int argc, char** argv) {
    platformUseWebPage();
    platformExit(mode13Main(argc, argv));
}
