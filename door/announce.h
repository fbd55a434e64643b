// Announces the new donor to the sysop as a netmail.
#pragma once

// Sends the saved form to the sysop as one private netmail at the BBS's own
// address, then tells the caller whether the sysop was told.
void AnnounceDonor();
