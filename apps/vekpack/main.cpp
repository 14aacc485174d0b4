// vekpack: the command-line packer and extractor.
#include "commands.h"
#include "console_setup.h"

int main(int argc, char** argv) {
  vek::vekpack::prepareConsole();
  return vek::vekpack::runVekpack(argc, argv);
}
