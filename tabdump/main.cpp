// tabdump: the entry point.
#include "tabdump/tabdump.h"

int main(int argc, char** argv) { return tabdump_main(argc, argv); }
