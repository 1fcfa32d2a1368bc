// DOS's INT 21h as the system calls it for the console and the program's
// end: AH=06h direct console input and output, AH=0Ch the keyboard flush
// followed by a keyboard function, AH=4Ch terminate. The disk functions
// have calls of their own (platform/dos/dos_services.h).
#pragma once

#include "platform/pc/registers.h"

void DosFunctions(Registers& regs);
