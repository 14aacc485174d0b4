// vekpack: the command-line packer and extractor.
#include "commands.h"

int main(int argc, char** argv) { return vek::vekpack::runVekpack(argc, argv); }
