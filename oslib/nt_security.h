// Security start-up and the administrator test.
#pragma once

int nt_security_init(int ignored);
int nt_security_cleanup();
int nt_is_admin();
