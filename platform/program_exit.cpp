/*
 * Closes files and releases the host before the exception starts unwinding.
 */
#include "platform/program_exit.h"

#include "platform/dos_services.h"
#include "platform/host.h"

void EndProgram(int code) {
  CloseAllDosFiles();
  Host().release();
  throw ProgramExit{code};
}
