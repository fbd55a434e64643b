// The start directory, restored at every end.
#pragma once

// Remembers the start directory and registers RestoreStartDirectory.
void RuntimeExitStartUp();
void RestoreStartDirectory();
