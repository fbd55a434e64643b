#include "door/door_main.h"
int DoorMain(int, char**) { return 0; }
