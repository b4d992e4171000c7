// tabdiff: the entry point.
#include "tabdiff/tabdiff.h"

int main(int argc, char** argv) { return tabdiff_main(argc, argv); }
