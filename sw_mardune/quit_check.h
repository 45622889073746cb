// The check made before the console asks whether to quit: every controller
// it configures is read again, and each array and mirror drive that is
// still expanding, building or rebuilding shows its progress until the work
// is done. The operator may leave such a window with Escape; that ends the
// check for all controllers, with a warning when a drive is left without
// redundancy.
#pragma once

class CMachine;

void QuitCheck(CMachine* machine);
