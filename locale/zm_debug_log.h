// The library's only trace. ZMTLOG=on appends it to zmt.log in the current directory, ZMTDEBUG=on
// prints it on standard output. Both variables are read once, for the first line.
#pragma once

void zm_debug_log(const char *text);
