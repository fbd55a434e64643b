// Announces the new donor to the sysop as a netmail.
#pragma once

// Sends the saved form to the sysop as one private netmail at the BBS's own
// address, then tells the caller whether the sysop was told.
void AnnounceDonor();
// The two halves of AnnounceDonor. The netmail: 0 when it is written, else
// the DOS error, named in the error log. The caller's line on the result.
int SendDonorNetmail();
void ShowAnnouncement(int result);

// The last MSGID serial the door's netmails took, in the door directory
// (eight hexadecimal digits), shared by every line under a lock.
inline constexpr const char* kMsgIdSequenceFile = "MSGID.SEQ";
