// Announces the new donor to the sysop as a netmail.
#pragma once

void AnnounceDonor();
