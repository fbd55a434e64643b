#include "door/door_main.h"

int main(int argc, char** argv) { return DoorMain(argc, argv); }
