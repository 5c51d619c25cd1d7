// The library's own resources.
#pragma once

// Copies at most size - 1 characters and a terminator; false when the string cannot be had.
bool load_resource_string(unsigned id, char *buffer, int size);
