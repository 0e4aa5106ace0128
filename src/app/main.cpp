// owlgate: the offline-mail door executable.
#include "session/door_main.h"

int main(int argc, char** argv) { owlgate::DoorMain(argc, argv); }
