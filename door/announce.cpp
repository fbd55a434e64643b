// STUB: replaced by the real implementation.
#include "door/announce.h"
void AnnounceDonor() {}
