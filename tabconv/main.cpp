// tabconv: converts one text table into one table file.
#include "tabconv/tabconv.h"

int main(int argc, char** argv) { return tabconv_main(argc, argv); }
