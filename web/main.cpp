// The show's entry on the web page: the page's backend is chosen (the live page, or one
// frame on virtual time when the page's address asks for it), then mode13's own command
// line and show, as src/main.cpp runs them. A usage error or --help ends the show there,
// its line on the page's report.
#include "entry/entry.h"
#include "platform/web.h"

// The entry keeps the plain symbol `main`, which this Emscripten's start-up calls: a newer
// clang names a `main(argc, argv)` `__main_argc_argv` on WebAssembly, so the entry is a
// function of another name given main's symbol.
extern "C" int pageMain(int argc, char** argv) __asm__("main");

extern "C" int pageMain(int argc, char** argv) {
    platformUseWebPage();
    platformExit(mode13Main(argc, argv));
}
