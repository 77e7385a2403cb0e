// Vesk: the program.
#include "rex/memory.h"
#include "vesk_app/vesk_app.h"

int main(int argc, char** argv) {
  rex::GuestMemory::InstallFaultHandler();
  return vesk::RunProcess(argc, argv);
}
