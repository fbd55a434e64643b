// The door's main flow; returns the process exit status.
#pragma once

int DoorMain(int argc, char** argv);
