#include "validate.h"

// The module keeps no state between logins.
int validate_init() { return 0; }
int validate_cleanup() { return 0; }
