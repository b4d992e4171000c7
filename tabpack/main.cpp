// tabpack: the archiver's entry point.
#include "tabpack/tabpack.h"

int main(int argc, char** argv) { return tabpack_main(argc, argv); }
