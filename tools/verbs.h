// tools/verbs.h — the verbs of mode13-tool. Each takes the arguments after its name and
// returns the process exit status.
#pragma once

int dataVerb(int argc, char** argv);      // data DIR
int captureVerb(int argc, char** argv);   // capture [options] [-- SHOW-ARGUMENTS]
int cuesVerb(int argc, char** argv);      // cues FILE.xm
int sheetVerb(int argc, char** argv);     // sheet OUT.png [options] [-- SHOW-ARGUMENTS]
