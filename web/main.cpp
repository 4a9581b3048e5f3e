// The show's entry on the web page: the page's backend is chosen (the live page, or one
// frame on virtual time when the page's address asks for it), then the very show of
// src/main.cpp.
#include "entry/entry.h"
#include "platform/web.h"

int main(int argc, char** argv) {
    platformUseWebPage();
    runShow(argc, argv);
    platformExit(0);
}
