// tabpeek: the viewer's entry point.
#include "tabpeek/tabpeek.h"

int main(int argc, char** argv) { return tabpeek_main(argc, argv); }
