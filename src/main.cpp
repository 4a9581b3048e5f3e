// The show's entry: everything else is in libmode13.
#include "entry/entry.h"

int main(int argc, char** argv) { return mode13Main(argc, argv); }
