// Placeholder until the disk stack lands: the disk engineer replaces this file.
#include "platform/dos_services.h"

void CloseAllDosFiles() {}
