// The login module: users and groups of the host's databases.
#pragma once

int validate_init();
int validate_cleanup();
